#!/usr/bin/python3
# A loopback Bedrock peer for the AI tests: it recomputes the signature of every request with
# botocore (Debian's python3-botocore: SigV4Auth, service "bedrock") and answers 403 with AWS's
# error JSON when it differs, else a Converse answer or a model listing.
#
# The keys come from the environment (PEER_ACCESS_KEY, PEER_SECRET_KEY, PEER_SESSION_TOKEN when
# one is expected). Prints "PORT n", then one JSON line per request: method, path as sent,
# headers, body, and whether the signature held.
import hashlib
import json
import os
import re
import sys
import threading
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import unquote

from botocore.auth import SigV4Auth
from botocore.awsrequest import AWSRequest
from botocore.credentials import Credentials

ACCESS = os.environ["PEER_ACCESS_KEY"]
SECRET = os.environ["PEER_SECRET_KEY"]
TOKEN = os.environ.get("PEER_SESSION_TOKEN") or None

MISMATCH = ("The request signature we calculated does not match the signature you provided. "
            "Check your AWS Secret Access Key and signing method. Consult the service documentation for details.")

MODELS = {"modelSummaries": [
    {"modelId": "meta.llama3", "modelName": "Llama 3", "providerName": "Meta",
     "inputModalities": ["TEXT"], "outputModalities": ["TEXT"], "modelLifecycle": {"status": "ACTIVE"}},
    {"modelId": "amazon.titan-image", "modelName": "Titan Image", "providerName": "Amazon",
     "inputModalities": ["TEXT", "IMAGE"], "outputModalities": ["IMAGE"]},
    {"modelId": "anthropic.old", "modelName": "Claude Old", "providerName": "Anthropic",
     "inputModalities": ["TEXT"], "outputModalities": ["TEXT"], "modelLifecycle": {"status": "LEGACY"}},
    {"modelId": "anthropic.haiku", "modelName": "claude Haiku", "providerName": "Anthropic",
     "inputModalities": ["TEXT", "IMAGE"], "outputModalities": ["TEXT"]},
    {"modelId": "amazon.embed", "modelName": "Titan Embeddings", "providerName": "amazon",
     "inputModalities": ["IMAGE"], "outputModalities": ["EMBEDDING", "TEXT"], "modelLifecycle": "odd"},
    {"modelId": "anthropic.sonnet", "modelName": "Claude Sonnet", "providerName": "Anthropic",
     "inputModalities": ["TEXT"], "outputModalities": ["TEXT"], "modelLifecycle": {}},
    {"modelId": "cohere.nameless", "providerName": "Cohere", "outputModalities": ["TEXT"]},
]}


def verify(method, path, headers, body):
    authorization = headers.get("authorization", "")
    match = re.match(r"AWS4-HMAC-SHA256 Credential=([^/]+)/(\d{8})/([^/]+)/bedrock/aws4_request, "
                     r"SignedHeaders=([^,]+), Signature=([0-9a-f]{64})$", authorization)
    if not match or match.group(1) != ACCESS:
        return False
    signed = match.group(4).split(";")
    if any(name not in headers for name in signed):
        return False
    if headers.get("x-amz-content-sha256") != hashlib.sha256(body).hexdigest():
        return False
    if (TOKEN is not None) != ("x-amz-security-token" in signed):
        return False
    if TOKEN is not None and headers["x-amz-security-token"] != TOKEN:
        return False
    request = AWSRequest(method=method, url="http://" + headers["host"] + path, data=body,
                         headers={name: headers[name] for name in signed})
    request.context["timestamp"] = headers["x-amz-date"]
    auth = SigV4Auth(Credentials(ACCESS, SECRET, TOKEN), "bedrock", match.group(3))
    canonical = auth.canonical_request(request)
    return auth.signature(auth.string_to_sign(request, canonical), request) == match.group(5)


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def answer(self, status, document):
        data = json.dumps(document).encode()
        self.send_response(status)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def serve(self):
        body = self.rfile.read(int(self.headers.get("Content-Length", "0")))
        headers = {name.lower(): value for name, value in self.headers.items()}
        verified = verify(self.command, self.path, headers, body)
        with PRINTING:
            print(json.dumps({"method": self.command, "path": self.path, "headers": headers,
                              "body": body.decode("utf-8", "replace"), "verified": verified}), flush=True)
        if not verified:
            return self.answer(403, {"message": MISMATCH})
        converse = re.match(r"^/model/([^/]+)/converse$", self.path)
        if self.command == "POST" and converse:
            model = unquote(converse.group(1))
            return self.answer(200, {"output": {"message": {"role": "assistant", "content": [
                {"text": "  Model "}, {"reasoningContent": {"reasoningText": {"text": "hidden"}}},
                {"text": model + " \n"}]}}, "stopReason": "end_turn"})
        if self.command == "GET" and self.path == "/foundation-models":
            return self.answer(200, MODELS)
        return self.answer(404, {"message": "No such operation."})

    do_GET = serve
    do_POST = serve


# One thread per connection: a client that keeps its connection open between requests (as a
# shared HTTP session does) must not hold up its other connections.
PRINTING = threading.Lock()
server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
print("PORT %d" % server.server_address[1], flush=True)
server.serve_forever()
