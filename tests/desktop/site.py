# The test site of desktop_window.sh: serves its folder, plus
#   /video_caller.zip the bytes of files/payload.bin as application/zip;
#   /files/note.txt   files/note.txt sent as an attachment named "../note.txt";
#   /short.zip        a zip announced as 1,000,000 bytes of which 1,000 come before the
#                     connection closes normally.
# Every request is logged on standard error. usage: site.py PORT
import http.server
import sys
import urllib.parse

class Handler(http.server.SimpleHTTPRequestHandler):
    def send_file(self, path, kind, extra=()):
        with open(path, 'rb') as f:
            body = f.read()
        self.send_response(200)
        self.send_header('Content-Type', kind)
        self.send_header('Content-Length', str(len(body)))
        for key, value in extra:
            self.send_header(key, value)
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        url = urllib.parse.urlsplit(self.path)
        if url.path == '/video_caller.zip':
            self.send_file('files/payload.bin', 'application/zip')
        elif url.path == '/files/note.txt':
            self.send_file('files/note.txt', 'text/plain; charset=utf-8',
                           [('Content-Disposition', 'attachment; filename="../note.txt"')])
        elif url.path == '/short.zip':
            self.send_response(200)
            self.send_header('Content-Type', 'application/zip')
            self.send_header('Content-Length', '1000000')
            self.end_headers()
            self.wfile.write(bytes(1000))
            self.close_connection = True
        else:
            super().do_GET()


http.server.ThreadingHTTPServer(('127.0.0.1', int(sys.argv[1])), Handler).serve_forever()
