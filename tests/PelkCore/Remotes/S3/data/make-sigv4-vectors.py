#!/usr/bin/python3
# Makes sigv4-vectors.json, the golden signatures of the signer's tests, with botocore (Debian's
# python3-botocore) as the reference signer. Run once by hand when a case is added; the tests
# only read the JSON.
#
# usage: make-sigv4-vectors.py sigv4-cases.json > sigv4-vectors.json
#
# A case gives the request as it is sent: method, url (path and query already encoded by the S3
# rule), headers, and body or payloadHash; date, region, service, accessKey, secretKey; and
# presignExpires for a presigned URL. botocore signs the path as written (S3 never normalises
# it) and the query from the decoded items.
import datetime
import hashlib
import json
import sys
from unittest import mock
from urllib.parse import parse_qsl, unquote, urlsplit, urlunsplit

from botocore.auth import S3SigV4Auth, S3SigV4QueryAuth
from botocore.awsrequest import AWSRequest
from botocore.credentials import Credentials


def tracing(base):
    class Tracing(base):
        def canonical_request(self, request):
            self.traced_canonical = super().canonical_request(request)
            return self.traced_canonical

        def string_to_sign(self, request, canonical_request):
            self.traced_string_to_sign = super().string_to_sign(request, canonical_request)
            return self.traced_string_to_sign

        def signature(self, string_to_sign, request):
            self.traced_signature = super().signature(string_to_sign, request)
            return self.traced_signature

        def payload(self, request):
            if self.payload_hash is not None:
                return self.payload_hash
            return super().payload(request)
    return Tracing


def sign(case):
    parts = urlsplit(case["url"])
    params = [(unquote(k), unquote(v)) for k, v in parse_qsl(parts.query, keep_blank_values=True)]
    bare = urlunsplit((parts.scheme, parts.netloc, parts.path, "", ""))
    body = case.get("body", "").encode("utf-8")
    request = AWSRequest(method=case["method"], url=bare, data=body, params=params,
                         headers=dict(case.get("headers", [])))
    credentials = Credentials(case["accessKey"], case["secretKey"])
    service = case.get("service", "s3")
    if "presignExpires" in case:
        signer = tracing(S3SigV4QueryAuth)(credentials, service, case["region"], expires=case["presignExpires"])
    else:
        signer = tracing(S3SigV4Auth)(credentials, service, case["region"])
    signer.payload_hash = case.get("payloadHash")
    when = datetime.datetime.strptime(case["date"], "%Y%m%dT%H%M%SZ")
    with mock.patch("botocore.auth.datetime") as clock:
        clock.datetime.utcnow.return_value = when
        clock.datetime.now.return_value = when.replace(tzinfo=datetime.timezone.utc)
        signer.add_auth(request)
    out = {"canonicalRequest": signer.traced_canonical, "stringToSign": signer.traced_string_to_sign,
           "signature": signer.traced_signature}
    if "presignExpires" in case:
        out["presignedURL"] = request.url
    else:
        out["authorization"] = request.headers["Authorization"]
        out["payloadHash"] = request.headers["X-Amz-Content-SHA256"]
    return out


def main():
    cases = json.load(open(sys.argv[1], encoding="utf-8"))
    for case in cases:
        case["expected"] = sign(case)
        if "body" in case and "payloadHash" not in case:
            assert case["expected"]["payloadHash"] == hashlib.sha256(case["body"].encode()).hexdigest()
    json.dump(cases, sys.stdout, indent=2, ensure_ascii=False)
    sys.stdout.write("\n")


if __name__ == "__main__":
    main()
