"""A Wayland socket in front of a compositor's, whose connections the test
can cut: every client that connects to it is relayed to the compositor,
bytes and file descriptors both, until cut() closes every relayed
connection at once, as a compositor that drops a client does, while the
compositor and its XWayland carry on."""

import array
import os
import selectors
import socket
import threading

# Wayland passes at most 28 descriptors with one message.
MAX_FDS = 28


class CuttableSocket:
    def __init__(self, path, compositor_socket):
        self.path = path
        self.target = compositor_socket
        self.listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.listener.bind(path)
        self.listener.listen()
        self.selector = selectors.DefaultSelector()
        self.selector.register(self.listener, selectors.EVENT_READ)
        self.pairs = {}  # each end of a relayed connection -> the other
        self.lock = threading.Lock()
        self.ended = False
        self.thread = threading.Thread(target=self._relay, daemon=True)
        self.thread.start()

    def _relay(self):
        while not self.ended:
            for key, _ in self.selector.select(0.1):
                with self.lock:
                    if key.fileobj is self.listener:
                        self._accept()
                    elif key.fileobj in self.pairs:
                        self._pass(key.fileobj)

    def _accept(self):
        client, _ = self.listener.accept()
        server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        server.connect(self.target)
        self.pairs[client], self.pairs[server] = server, client
        self.selector.register(client, selectors.EVENT_READ)
        self.selector.register(server, selectors.EVENT_READ)

    def _pass(self, source):
        fds = array.array("i")
        try:
            data, ancillary, _, _ = source.recvmsg(65536, socket.CMSG_SPACE(MAX_FDS * fds.itemsize))
        except OSError:
            data, ancillary = b"", []
        for level, kind, payload in ancillary:
            if level == socket.SOL_SOCKET and kind == socket.SCM_RIGHTS:
                fds.frombytes(payload[:len(payload) - len(payload) % fds.itemsize])
        if not data:
            self._close(source)
            return
        sink = self.pairs[source]
        try:
            sink.sendmsg([data], [(socket.SOL_SOCKET, socket.SCM_RIGHTS, fds)] if fds else [])
        except OSError:
            self._close(source)
        finally:
            for fd in fds:
                os.close(fd)

    def _close(self, end):
        other = self.pairs.pop(end, None)
        for s in (end, other):
            if s is None:
                continue
            self.pairs.pop(s, None)
            self.selector.unregister(s)
            s.close()

    def cut(self):
        """Closes every connection relayed so far; new ones are still taken."""
        with self.lock:
            for end in list(self.pairs):
                if end in self.pairs:
                    self._close(end)

    def connections(self):
        with self.lock:
            return len(self.pairs) // 2

    def stop(self):
        self.cut()
        self.ended = True
        self.thread.join(5)
        self.selector.close()
        self.listener.close()
        os.unlink(self.path)
