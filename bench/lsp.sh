#!/usr/bin/env bash
# The language server's answer to an edit against a new process: from a `didChange` on a
# generated module of about 2,000 lines (bench/generate.sh) to its `publishDiagnostics`,
# with the default pause of 50 ms before publishing and with none
# (initialization option `debounceMilliseconds: 0`), against `quillane check` on the same
# text as a new process. Usage: bench/lsp.sh [QUILLANE] [RUNS]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
quillane=$(realpath -m "${1:-build/cli/quillane}")
runs=${2:-40}
python=/usr/bin/python3.11
if [[ ! -x $quillane ]]; then
  echo "no quillane binary at $quillane (build it, or pass its path)" >&2
  exit 1
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
bash "$root/bench/generate.sh" 42000 "$work/module.py"

"$python" -I -S - "$quillane" "$work/module.py" "$runs" <<'PY'
import json, statistics, subprocess, sys, time

quillane, path, runs = sys.argv[1], sys.argv[2], int(sys.argv[3])
text = open(path, encoding='utf-8').read()
uri = 'file://' + path


def summary(name, seconds):
    ms = sorted(s * 1000 for s in seconds)
    print(f'| {name} | {statistics.median(ms):.1f} ms | {statistics.mean(ms):.1f} ms '
          f'| {ms[0]:.1f}–{ms[-1]:.1f} ms |')


class Server:
    def __init__(self, debounce):
        self.process = subprocess.Popen([quillane, 'lsp'], stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE)
        options = {} if debounce is None else {'debounceMilliseconds': debounce}
        self.send({'jsonrpc': '2.0', 'id': 1, 'method': 'initialize',
                   'params': {'capabilities': {}, 'initializationOptions': options}})
        self.receive()
        self.send({'jsonrpc': '2.0', 'method': 'initialized', 'params': {}})

    def send(self, message):
        body = json.dumps(message).encode()
        self.process.stdin.write(b'Content-Length: %d\r\n\r\n' % len(body) + body)
        self.process.stdin.flush()

    def receive(self):
        header = b''
        while not header.endswith(b'\r\n\r\n'):
            header += self.process.stdout.read(1)
        return json.loads(self.process.stdout.read(int(header.split(b':')[1])))

    def diagnostics(self, version):
        while True:
            message = self.receive()
            if (message.get('method') == 'textDocument/publishDiagnostics'
                    and message['params'].get('version') == version):
                return message['params']['diagnostics']

    def close(self):
        self.send({'jsonrpc': '2.0', 'id': 2, 'method': 'shutdown'})
        self.receive()
        self.send({'jsonrpc': '2.0', 'method': 'exit'})
        self.process.wait()


lines = text.count('\n')
print(f'{path.rsplit("/", 1)[1]}: {lines} lines, {len(text.encode())} bytes; {runs} runs each\n')
print('| From | median | mean | range |')
print('|---|---:|---:|---:|')
check = []
for _ in range(runs):
    start = time.perf_counter()
    subprocess.run([quillane, 'check', path], stdout=subprocess.DEVNULL, check=False)
    check.append(time.perf_counter() - start)
summary('`quillane check`, a new process', check)

for debounce, name in ((None, 'default pause, 50 ms'), (0, 'no pause')):
    server = Server(debounce)
    server.send({'jsonrpc': '2.0', 'method': 'textDocument/didOpen', 'params': {'textDocument': {
        'uri': uri, 'languageId': 'python', 'version': 1, 'text': text}}})
    expected = server.diagnostics(1)
    edits = []
    for version in range(2, runs + 2):
        # Line 14 is "v_0 = v0 * np.cos(theta_0) + ...": its first character changes case.
        change = {'range': {'start': {'line': 14, 'character': 0},
                            'end': {'line': 14, 'character': 1}},
                  'text': 'v' if version % 2 else 'V'}
        start = time.perf_counter()
        server.send({'jsonrpc': '2.0', 'method': 'textDocument/didChange', 'params': {
            'textDocument': {'uri': uri, 'version': version}, 'contentChanges': [change]}})
        got = server.diagnostics(version)
        edits.append(time.perf_counter() - start)
        assert len(got) == len(expected), (got, expected)
    server.close()
    summary(f'`didChange` to `publishDiagnostics`, {name}', edits)
PY
