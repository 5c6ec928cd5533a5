#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, only those missing.
# Idempotent and non-interactive; run as root (or with sudo available).
set -euo pipefail

packages=(
  g++ cmake make pkg-config
  libcli11-dev libtomlplusplus-dev nlohmann-json3-dev libicu-dev libpython3.11-dev
  libgtest-dev libgmock-dev libbenchmark-dev clang-format
)
if [[ "${1:-}" == "--with-tools" ]]; then
  # clang with libFuzzer (libclang-rt-14-dev) and clang-tidy for the short fuzz run and
  # the lint of scripts/test.sh; pandoc for the check of the Markdown documents; Neovim as the
  # language server's client in its test; python3-venv for the test of the Python markers;
  # Sphinx with MyST for the check of the Sphinx recipe; Jupyter's packages for the notebook
  # executed headless.
  packages+=(hyperfine nodejs npm clang libclang-rt-14-dev clang-tidy pandoc neovim python3-venv
    python3-sphinx python3-myst-parser python3-ipython python3-nbclient python3-ipykernel
    python3-nbformat)
fi

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$package")
  fi
done
# Node.js may come from another source than Debian (with npm bundled): a working
# command is as good as the package.
if [[ " ${missing[*]} " == *" nodejs "* ]] && command -v node >/dev/null; then
  missing=("${missing[@]/nodejs/}")
fi
if [[ " ${missing[*]} " == *" npm "* ]] && command -v npm >/dev/null; then
  missing=("${missing[@]/npm/}")
fi
read -r -a missing <<<"${missing[*]:-}"
[[ ${#missing[@]} -eq 0 ]] && exit 0

sudo=()
[[ $(id -u) -eq 0 ]] || sudo=(sudo)
echo "installing: ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -q >&2
"${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}" >&2
