#!/usr/bin/python3
# A throw-away OpenStack Swift with the s3api and tempauth middleware, for the S3 tests: one
# replica on one device, the proxy, account, container and object servers in this one process
# (one interpreter start instead of four), every socket on 127.0.0.1 at a port the kernel picks.
#
# usage: swift-s3api.py DIR DOMAIN    (the secret key of test:tester is read from stdin)
# Prints "ready PORT" once every server listens; stops on SIGTERM, which it also gets when the
# process that started it ends.
import ctypes
import os
import signal
import sys

import eventlet

eventlet.patcher.monkey_patch(all=False, socket=True, select=True, thread=True)

from eventlet import wsgi  # noqa: E402
from swift.common.ring import RingBuilder  # noqa: E402
from swift.common.utils import NullLogger  # noqa: E402
from swift.common.wsgi import SwiftHttpProtocol, loadapp  # noqa: E402

SERVER_CONF = """[DEFAULT]
devices = {root}/srv
mount_check = false
swift_dir = {root}/etc
log_level = ERROR
[pipeline:main]
pipeline = {kind}-server
[app:{kind}-server]
use = egg:swift#{kind}
"""

# "cache" must stay in the pipeline (the proxy fails every request without it); nothing listens
# at its address, so it only logs refused connections.
PROXY_CONF = """[DEFAULT]
swift_dir = {root}/etc
log_level = ERROR
[pipeline:main]
pipeline = catch_errors gatekeeper proxy-logging cache listing_formats s3api tempauth copy slo dlo proxy-logging proxy-server
[app:proxy-server]
use = egg:swift#proxy
account_autocreate = true
[filter:catch_errors]
use = egg:swift#catch_errors
[filter:gatekeeper]
use = egg:swift#gatekeeper
[filter:proxy-logging]
use = egg:swift#proxy_logging
[filter:cache]
use = egg:swift#memcache
memcache_servers = 127.0.0.1:1
[filter:listing_formats]
use = egg:swift#listing_formats
[filter:copy]
use = egg:swift#copy
[filter:slo]
use = egg:swift#slo
[filter:dlo]
use = egg:swift#dlo
[filter:s3api]
use = egg:swift#s3api
location = us-east-1
storage_domain = {domain}
dns_compliant_bucket_names = true
[filter:tempauth]
use = egg:swift#tempauth
user_test_tester = {secret} .admin
"""


def main():
    ctypes.CDLL(None).prctl(1, signal.SIGTERM)  # PR_SET_PDEATHSIG
    root, domain = os.path.realpath(sys.argv[1]), sys.argv[2]
    secret = sys.stdin.readline().strip()
    for sub in ("etc", "srv/d1"):
        os.makedirs(os.path.join(root, sub), exist_ok=True)
    sockets = {kind: eventlet.listen(("127.0.0.1", 0)) for kind in ("object", "container", "account", "proxy")}
    apps = {}
    for kind in ("object", "container", "account"):
        builder = RingBuilder(8, 1, 1)
        builder.add_dev({"region": 1, "zone": 1, "ip": "127.0.0.1", "port": sockets[kind].getsockname()[1],
                         "device": "d1", "weight": 100})
        builder.rebalance()
        builder.get_ring().save(os.path.join(root, "etc", kind + ".ring.gz"))
        path = os.path.join(root, "etc", kind + "-server.conf")
        with open(path, "w") as conf:
            conf.write(SERVER_CONF.format(root=root, kind=kind))
        apps[kind] = loadapp(path, global_conf={"log_name": kind + "-server"})
    path = os.path.join(root, "etc", "proxy-server.conf")
    with open(os.open(path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600), "w") as conf:
        conf.write(PROXY_CONF.format(root=root, domain=domain, secret=secret))
    apps["proxy"] = loadapp(path, global_conf={"log_name": "proxy-server"})
    pool = eventlet.GreenPool(1024)
    for kind, app in apps.items():
        pool.spawn(wsgi.server, sockets[kind], app, NullLogger(), protocol=SwiftHttpProtocol,
                   custom_pool=eventlet.GreenPool(256), capitalize_response_headers=False, socket_timeout=60)
    print("ready", sockets["proxy"].getsockname()[1], flush=True)
    pool.waitall()


if __name__ == "__main__":
    main()
