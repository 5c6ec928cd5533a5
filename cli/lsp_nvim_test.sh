#!/usr/bin/env bash
# Runs Neovim headless as the client of `quillane lsp` (cli/lsp_nvim_test.lua) on
# cli/testdata/lsp/motion.py and compares what it saw with motion.nvim.
# Usage: lsp_nvim_test.sh QUILLANE SOURCE_DIR. Exits 77 (skipped) without nvim, unless
# QUILLANE_NVIM_REQUIRED=1 (scripts/test.sh) makes that a failure.
set -euo pipefail
quillane=$1
source_dir=$2
if ! command -v nvim >/dev/null; then
  if [[ ${QUILLANE_NVIM_REQUIRED:-} == 1 ]]; then
    echo "nvim is missing (scripts/install-deps.sh --with-tools installs it)" >&2
    exit 1
  fi
  echo "nvim is missing: skipped" >&2
  exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$source_dir/cli/testdata/lsp/motion.py" "$work/"
# Neovim's state, cache and log stay in the scratch directory.
export HOME=$work XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data
export XDG_STATE_HOME=$work/state XDG_CACHE_HOME=$work/cache
export QUILLANE_BINARY=$quillane QUILLANE_FIXTURE=$work/motion.py QUILLANE_OUTPUT=$work/seen.txt
export QUILLANE_NVIM_SETUP=$source_dir/editors/neovim.lua
# The README shows the set-up file as it is.
readme=$(cat "$source_dir/README.md")
setup=$(cat "$source_dir/editors/neovim.lua")
if [[ $readme != *"$setup"* ]]; then
  echo "README.md does not show editors/neovim.lua as it is" >&2
  exit 1
fi
status=0
timeout 120 nvim --headless -u NONE -i NONE -n \
  -c "luafile $source_dir/cli/lsp_nvim_test.lua" </dev/null >"$work/nvim.log" 2>&1 || status=$?
if [[ $status -ne 0 ]]; then
  echo "nvim failed with status $status" >&2
  cat "$work/nvim.log" "$work/seen.txt" >&2 2>/dev/null || true
  exit 1
fi
diff -u "$source_dir/cli/testdata/lsp/motion.nvim" "$work/seen.txt"
