#!/usr/bin/env python3
"""The Linux side of the Windows tests: what a Windows test program needs and the Windows build
does not have, done by this machine's own tools. Programs under Wine share the machine's
loopback, so a test reaches this service there.

    linux_side.py start PORT_FILE   starts the service in the background, writes its control
                                    port and process id to PORT_FILE, and returns once it listens
    linux_side.py stop PORT_FILE    ends the service started with that file

In CMake, `vk_use_linux_side(<test>)` runs it as a ctest fixture for the test and hands the test
PORT_FILE as VARKHOLD_LINUX_SIDE; src/testing/linux_side.h is the Windows client.

The control port speaks one JSON object per line, each answered by one JSON line ({"error": …}
when the request failed):

    {"op": "certificates", "host": H}
        -> {"ca_pem", "server_certificate_pem", "server_key_pem"}: a fresh test CA and a
           certificate it signed for H (RSA, valid from an hour ago for a day).
    {"op": "serve", "backend_port": B, "certificate": PEM, "key": PEM}
        -> {"port": P}: TLS in front of a plain test server. A TLS listener on 127.0.0.1:P;
           every connection is handshaken with that certificate and relayed to 127.0.0.1:B. It
           lives as long as this control connection stays open; closing the connection ends the
           listener and every relayed connection.
    {"op": "tmpfs", "size": N}
        -> {"path": P}: a tmpfs of N bytes mounted on a fresh private folder P (Wine shows it on
           its Z: drive), so that a Windows test meets a real full disk. Like a listener it lives
           as long as this control connection; it is also unmounted when the service ends. Needs
           the right to mount (root); otherwise the error says why.
    {"op": "url_oracle", "inputs": [TEXT, ...]}
        -> {"results": [...]}: what a browser's URL class makes of each text, as
           src/net/testdata/url_oracle.js answers with node (the Windows build's URL parser is
           compared with it).
    {"op": "minisign_key_pair"}
        -> {"public_key", "secret_key"}: a fresh password-less key pair made by minisign, the
           two files' texts.
    {"op": "minisign_sign", "secret_key": TEXT, "file_base64": B64, "trusted_comment": C,
     "legacy": BOOL}
        -> {"signature": TEXT}: what minisign makes for those bytes with that key.

How a relayed plain connection ends is carried over to the TLS side: a clean close (FIN)
becomes close_notify and a clean close, a reset becomes a reset without close_notify (once what
came before it has left); a client that goes away closes the plain side for writing. A client
that refuses the certificate never reaches the plain server.

Nothing a request carries becomes a path or a shell word: files are made in private temporary
folders and the programs are run with argument lists.
"""

import asyncio
import base64
import ctypes
import datetime
import fcntl
import json
import os
import signal
import socket
import ssl
import struct
import subprocess
import sys
import tempfile
import termios



def make_certificates(host):
    with tempfile.TemporaryDirectory() as folder:
        def path(name):
            return os.path.join(folder, name)

        def openssl(*arguments):
            subprocess.run(["openssl", *arguments], check=True, capture_output=True)

        def write(name, text):
            with open(path(name), "w") as file:
                file.write(text)

        # Valid from an hour ago, as the Linux tests' certificates are: a clock a little behind
        # must not make them "not yet valid".
        start = (datetime.datetime.now(datetime.timezone.utc) - datetime.timedelta(hours=1)).strftime("%Y%m%d%H%M%SZ")
        end = (datetime.datetime.now(datetime.timezone.utc) + datetime.timedelta(days=1)).strftime("%Y%m%d%H%M%SZ")
        for name in ("ca", "server"):
            openssl("genpkey", "-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:2048", "-out", path(name + ".key"))
        write("ca.ext", "basicConstraints=critical,CA:TRUE\nkeyUsage=critical,keyCertSign,cRLSign\n"
                        "subjectKeyIdentifier=hash\n")
        write("server.ext", "basicConstraints=critical,CA:FALSE\nextendedKeyUsage=serverAuth\n"
                            f"subjectAltName=DNS:{host}\nauthorityKeyIdentifier=keyid\n")
        # `openssl ca` is the one command that takes explicit validity dates.
        write("index.txt", "")
        write("serial", "01\n")
        write("ca.cnf", f"""[ca]
default_ca = test
[test]
database = {path("index.txt")}
new_certs_dir = {folder}
serial = {path("serial")}
default_md = sha256
policy = anything
unique_subject = no
[anything]
commonName = supplied
""")
        for name, subject, signer in (("ca", "Varkhold Test CA", None), ("server", host, "ca")):
            openssl("req", "-new", "-key", path(name + ".key"), "-subj", f"/CN={subject}", "-out", path(name + ".csr"))
            signing = ["-selfsign", "-keyfile", path(name + ".key")] if signer is None else \
                ["-cert", path("ca.pem"), "-keyfile", path("ca.key")]
            openssl("ca", "-batch", "-notext", "-config", path("ca.cnf"), "-in", path(name + ".csr"),
                    "-out", path(name + ".pem"), "-startdate", start, "-enddate", end,
                    "-extfile", path(name + ".ext"), *signing)
        with open(path("ca.pem")) as ca, open(path("server.pem")) as server, open(path("server.key")) as key:
            return {"ca_pem": ca.read(), "server_certificate_pem": server.read(), "server_key_pem": key.read()}


def minisign_key_pair():
    with tempfile.TemporaryDirectory() as folder:
        public, secret = os.path.join(folder, "key.pub"), os.path.join(folder, "key.key")
        subprocess.run(["minisign", "-G", "-W", "-f", "-p", public, "-s", secret], check=True, capture_output=True)
        with open(public) as public_file, open(secret) as secret_file:
            return {"public_key": public_file.read(), "secret_key": secret_file.read()}


def minisign_sign(secret_key, data, trusted_comment, legacy):
    with tempfile.TemporaryDirectory() as folder:
        key, file, signature = (os.path.join(folder, name) for name in ("key.key", "file", "file.minisig"))
        with open(key, "w") as out:
            out.write(secret_key)
        with open(file, "wb") as out:
            out.write(data)
        subprocess.run(["minisign", "-S", *(["-l"] if legacy else []), "-s", key, "-m", file, "-x", signature,
                        "-t", trusted_comment], check=True, capture_output=True, stdin=subprocess.DEVNULL)
        with open(signature) as result:
            return {"signature": result.read()}


# Mount flags and the lazy unmount, from <sys/mount.h>.
MS_NOSUID, MS_NODEV, MNT_DETACH = 2, 4, 2
# The largest tmpfs a test may ask for: full-disk tests want a small disk, and the memory is
# the machine's.
LARGEST_TMPFS = 256 << 20
# The longest request line the control port reads.
REQUEST_LIMIT = 16 << 20


class Tmpfs:
    """A small tmpfs on a private folder, unmounted when released or when the service ends."""

    mounted = set()
    libc = ctypes.CDLL(None, use_errno=True)

    def __init__(self, size):
        if not isinstance(size, int) or isinstance(size, bool) or not 0 < size <= LARGEST_TMPFS:
            raise ValueError(f"a tmpfs size must be a whole number of bytes up to {LARGEST_TMPFS}")
        self.path = tempfile.mkdtemp(prefix="vk-tmpfs-")
        options = f"size={size},mode=0755".encode()
        if self.libc.mount(b"vk-test-tmpfs", self.path.encode(), b"tmpfs", MS_NOSUID | MS_NODEV, options) != 0:
            error = ctypes.get_errno()
            os.rmdir(self.path)
            raise OSError(error, f"mount(2) of a tmpfs on {self.path} failed: {os.strerror(error)}")
        Tmpfs.mounted.add(self.path)

    def release(self):
        Tmpfs.unmount(self.path)

    @classmethod
    def unmount(cls, path):
        # Lazily: a file the test still holds open cannot keep the mount.
        if path not in cls.mounted:
            return
        cls.mounted.discard(path)
        cls.libc.umount2(path.encode(), MNT_DETACH)
        try:
            os.rmdir(path)
        except OSError:
            pass

    @classmethod
    def unmount_all(cls):
        for path in list(cls.mounted):
            cls.unmount(path)


URL_ORACLE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "net", "testdata", "url_oracle.js")


def url_oracle(inputs):
    if not isinstance(inputs, list) or not all(isinstance(text, str) for text in inputs):
        raise ValueError("the inputs must be a list of texts")
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "inputs.json")
        with open(path, "w", encoding="utf-8") as file:
            json.dump(inputs, file)
        done = subprocess.run(["node", URL_ORACLE, path], check=True, capture_output=True, stdin=subprocess.DEVNULL)
    return {"results": json.loads(done.stdout)}


def unsent_bytes(sock):
    # TIOCOUTQ (SIOCOUTQ for sockets): what the system has not yet sent to the peer.
    return struct.unpack("i", fcntl.ioctl(sock.fileno(), termios.TIOCOUTQ, b"\0\0\0\0"))[0]


class Relay:
    """One TLS listener in front of one plain server, alive as long as its control connection."""

    def __init__(self, backend_port, context):
        self.backend_port = backend_port
        self.context = context
        self.tasks = set()
        self.server = None

    async def start(self):
        self.server = await asyncio.start_server(self.accept, "127.0.0.1", 0, ssl=self.context,
                                                 ssl_handshake_timeout=10)
        return self.server.sockets[0].getsockname()[1]

    async def stop(self):
        self.server.close()
        for task in list(self.tasks):
            task.cancel()
        await asyncio.gather(*self.tasks, return_exceptions=True)

    async def accept(self, client_reader, client_writer):
        task = asyncio.current_task()
        self.tasks.add(task)
        try:
            await self.relay(client_reader, client_writer)
        except (asyncio.CancelledError, OSError, ssl.SSLError):
            client_writer.transport.abort()
        finally:
            self.tasks.discard(task)

    async def relay(self, client_reader, client_writer):
        # The plain side is read from its socket directly: a stream would drop the bytes it still
        # holds once a reset arrives behind them, and every byte before a reset must go through.
        loop = asyncio.get_running_loop()
        plain = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        plain.setblocking(False)
        try:
            await loop.sock_connect(plain, ("127.0.0.1", self.backend_port))
        except OSError:
            plain.close()
            client_writer.transport.abort()
            return

        async def client_to_plain():
            try:
                while data := await client_reader.read(65536):
                    await loop.sock_sendall(plain, data)
            except (OSError, ssl.SSLError):
                pass
            # The client is gone or has said all it will: the plain server sees the end.
            try:
                plain.shutdown(socket.SHUT_WR)
            except OSError:
                pass

        upstream = asyncio.create_task(client_to_plain())
        try:
            reset = False
            try:
                while data := await loop.sock_recv(plain, 65536):
                    client_writer.write(data)
                    await client_writer.drain()
            except ConnectionResetError:
                reset = True
            if reset:
                await self.reset(client_writer)
            else:
                await self.close_cleanly(client_writer)
        finally:
            upstream.cancel()
            plain.close()

    @staticmethod
    async def close_cleanly(client_writer):
        # close() on a TLS stream sends close_notify at once but then waits for the client's
        # own before it closes the connection; a client in the middle of a body does not answer,
        # so end the TCP stream right after the close_notify, as a server normally does.
        client_writer.close()
        sock = client_writer.get_extra_info("socket")
        for _ in range(100):
            if unsent_bytes(sock) == 0:
                break
            await asyncio.sleep(0.01)
        with socket.socket(fileno=os.dup(sock.fileno())) as same:
            try:
                same.shutdown(socket.SHUT_WR)
            except OSError:
                pass
        try:
            await asyncio.wait_for(client_writer.wait_closed(), 10)
        except (OSError, ssl.SSLError, asyncio.TimeoutError):
            client_writer.transport.abort()

    @staticmethod
    async def reset(client_writer):
        # A reset throws away what the socket has not sent yet: let everything written so far
        # reach the client's system first (a few seconds at most), then break the connection.
        sock = client_writer.get_extra_info("socket")
        for _ in range(500):
            if client_writer.transport.get_write_buffer_size() == 0 and unsent_bytes(sock) == 0:
                break
            await asyncio.sleep(0.01)
        sock.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
        client_writer.transport.abort()


class Service:
    def __init__(self, watched_pid):
        self.watched_pid = watched_pid

    async def control(self, reader, writer):
        relays = []
        disks = []
        try:
            while line := await reader.readline():
                request = json.loads(line)
                if request["op"] == "certificates":
                    answer = await asyncio.to_thread(make_certificates, request["host"])
                elif request["op"] == "url_oracle":
                    answer = await asyncio.to_thread(url_oracle, request["inputs"])
                elif request["op"] == "minisign_key_pair":
                    answer = await asyncio.to_thread(minisign_key_pair)
                elif request["op"] == "minisign_sign":
                    answer = await asyncio.to_thread(minisign_sign, request["secret_key"],
                                                     base64.b64decode(request["file_base64"], validate=True),
                                                     request["trusted_comment"], bool(request["legacy"]))
                elif request["op"] == "serve":
                    relay = Relay(int(request["backend_port"]), self.server_context(request))
                    answer = {"port": await relay.start()}
                    relays.append(relay)
                elif request["op"] == "tmpfs":
                    disk = Tmpfs(request["size"])
                    disks.append(disk)
                    answer = {"path": disk.path}
                else:
                    answer = {"error": f"unknown op {request['op']!r}"}
                writer.write(json.dumps(answer).encode() + b"\n")
                await writer.drain()
        except (OSError, ValueError, KeyError, TypeError, ssl.SSLError, subprocess.CalledProcessError) as error:
            try:
                writer.write(json.dumps({"error": str(error)}).encode() + b"\n")
                await writer.drain()
            except OSError:
                pass
        finally:
            for relay in relays:
                await relay.stop()
            for disk in disks:
                disk.release()
            writer.close()

    @staticmethod
    def server_context(request):
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        with tempfile.TemporaryDirectory() as folder:
            certificate, key = os.path.join(folder, "certificate.pem"), os.path.join(folder, "key.pem")
            with open(certificate, "w") as file:
                file.write(request["certificate"])
            with open(key, "w") as file:
                file.write(request["key"])
            context.load_cert_chain(certificate, key)
        return context

    async def run(self, ready):
        # A request line may carry a whole URL corpus.
        server = await asyncio.start_server(self.control, "127.0.0.1", 0, limit=REQUEST_LIMIT)
        ready(server.sockets[0].getsockname()[1])
        # The service lives as long as the test run that started it (ctest, or a shell), so a
        # run killed before its clean-up step leaves nothing behind for long.
        while process_exists(self.watched_pid):
            await asyncio.sleep(2)
        Tmpfs.unmount_all()


def process_exists(pid):
    try:
        os.kill(pid, 0)
        return True
    except ProcessLookupError:
        return False
    except PermissionError:
        return True


def start(port_file):
    starter = os.getppid()
    reading, writing = os.pipe()
    if os.fork() > 0:
        os.close(writing)
        port = os.read(reading, 64).decode().strip()
        if not port:
            sys.exit("linux_side: the service did not start")
        print(f"linux_side: listening on 127.0.0.1:{port}")
        return
    # The service itself: detached from the test run's terminal and output.
    os.close(reading)
    os.setsid()
    null = os.open(os.devnull, os.O_RDWR)
    for stream in (0, 1, 2):
        os.dup2(null, stream)

    def ready(port):
        with open(port_file + ".new", "w") as file:
            file.write(f"{port} {os.getpid()}\n")
        os.replace(port_file + ".new", port_file)
        os.write(writing, f"{port}\n".encode())
        os.close(writing)

    # Stopped by the test run's clean-up step: no disk it mounted outlives it.
    def stopped(*_):
        Tmpfs.unmount_all()
        os._exit(0)

    signal.signal(signal.SIGTERM, stopped)
    asyncio.run(Service(starter).run(ready))
    Tmpfs.unmount_all()
    os._exit(0)


def stop(port_file):
    try:
        with open(port_file) as file:
            _, pid = file.read().split()
    except (OSError, ValueError):
        return
    os.remove(port_file)
    # Only the service itself: the id may have gone to another process since it ended.
    try:
        with open(f"/proc/{int(pid)}/cmdline", "rb") as file:
            if os.path.basename(__file__).encode() not in file.read():
                return
        os.kill(int(pid), signal.SIGTERM)
    except (OSError, ValueError):
        pass


if __name__ == "__main__":
    if len(sys.argv) != 3 or sys.argv[1] not in ("start", "stop"):
        sys.exit(f"usage: {sys.argv[0]} start|stop PORT_FILE")
    {"start": start, "stop": stop}[sys.argv[1]](sys.argv[2])
