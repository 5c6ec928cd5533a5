#!/usr/bin/env bash
# Installs the npm packages the LaTeX check runs, only when one is missing: katex, and
# markdown-it with VS Code's KaTeX plugin for the preview of the Markdown documents.
# Usage: scripts/install-katex.sh [DIR]   (default: .cache/katex in the repository)
# Uses the machine's node and npm; Debian's nodejs and npm are installed if absent.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=${1:-$root/.cache/katex}
version="~0.19"
preview=(markdown-it@14 @vscode/markdown-it-katex@1)

if [[ -f "$dir/node_modules/katex/package.json" &&
  -f "$dir/node_modules/markdown-it/package.json" &&
  -f "$dir/node_modules/@vscode/markdown-it-katex/package.json" ]]; then
  exit 0
fi

if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
  sudo=()
  [[ $(id -u) -eq 0 ]] || sudo=(sudo)
  echo "installing: nodejs npm" >&2
  export DEBIAN_FRONTEND=noninteractive
  "${sudo[@]}" apt-get update -q >&2
  "${sudo[@]}" apt-get install -y -q --no-install-recommends nodejs npm >&2
fi

mkdir -p "$dir"
echo "installing: katex@$version ${preview[*]} into $dir" >&2
npm install --prefix "$dir" --no-save --no-audit --no-fund --loglevel=error "katex@$version" \
  "${preview[@]}" >&2
