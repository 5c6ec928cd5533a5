#!/usr/bin/env bash
# Builds quillane if needed (scripts/build.sh, into build/) and installs it as PREFIX/bin/quillane.
# Usage: scripts/install.sh [PREFIX]   (default ~/.local)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
prefix=${1:-$HOME/.local}

bash "$root/scripts/build.sh" "$root/build"
# The debug information stays in build/; the installed program goes without it.
cmake --install "$root/build" --prefix "$prefix" --strip >&2
case ":$PATH:" in
*":$prefix/bin:"*) ;;
*) echo "note: $prefix/bin is not on PATH; add it, e.g. export PATH=\"$prefix/bin:\$PATH\"" >&2 ;;
esac
