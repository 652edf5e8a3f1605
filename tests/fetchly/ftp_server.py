"""A loopback FTP server for the updater's tests (Debian's python3-pyftpdlib).

Usage: ftp_server.py ROOT USER PASSWORD
Serves ROOT on 127.0.0.1 at a port of the system's choosing and prints the port
on the first line. A file whose name contains "-short" is listed with its full
size but sent only in half, as a connection that drops would leave it.
"""
import io
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.filesystems import AbstractedFS
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer


class HalfFile(io.BytesIO):
    def __init__(self, path):
        with open(path, "rb") as f:
            data = f.read()
        super().__init__(data[: len(data) // 2])
        self.name = path


class ShortFS(AbstractedFS):
    def open(self, filename, mode):
        if "-short" in filename and "r" in mode:
            return HalfFile(filename)
        return super().open(filename, mode)


def main():
    root, user, password = sys.argv[1:4]
    authorizer = DummyAuthorizer()
    authorizer.add_user(user, password, root, perm="elr")
    handler = FTPHandler
    handler.authorizer = authorizer
    handler.abstracted_fs = ShortFS
    handler.passive_ports = None
    server = FTPServer(("127.0.0.1", 0), handler)
    print(server.socket.getsockname()[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
