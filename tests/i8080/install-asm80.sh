#!/usr/bin/env bash
# Installs the 8080 assembler asm80 from the npm registry into a folder of the
# build tree, for the tests that assemble rix listings; does nothing when that
# version is there already. Without node or npm, or when npm cannot fetch it,
# the check is skipped and says what is missing (with CI set it fails).
#
#   install-asm80.sh DIR VERSION SOURCE
#
# SOURCE is the text that names what brings asm80, as the tests print it.
set -u
dir=$1 version=$2 source=$3
. "$(dirname "$0")/../support/peer-tool.sh"

js=$dir/node_modules/asm80/asm80.js
installed() {
  [ -f "$js" ] && [ "$(node -p 'require(process.argv[1]).version' "$dir/node_modules/asm80/package.json" 2>/dev/null)" = "$version" ]
}

command -v node >/dev/null 2>&1 || peer_tool_missing asm80 "$source"
if installed; then
  echo "asm80 $version is in $dir"
  exit 0
fi
command -v npm >/dev/null 2>&1 || peer_tool_missing asm80 "$source"

# Into a fresh folder first, so that a failed or interrupted install leaves no
# half of one behind.
rm -rf "$dir.new"
mkdir -p "$dir.new"
if ! out=$(timeout 300 npm install --prefix "$dir.new" --no-audit --no-fund --no-save --no-package-lock \
  --loglevel=error --fetch-retries=2 --fetch-retry-mintimeout=2000 --fetch-retry-maxtimeout=10000 \
  "asm80@$version" 2>&1); then
  rm -rf "$dir.new"
  echo "npm install asm80@$version failed:"
  head -5 <<<"$out"
  peer_tool_missing asm80 "$source"
fi
rm -rf "$dir"
mv "$dir.new" "$dir"
if ! installed; then
  echo "FAIL: npm installed no asm80 $version in $dir"
  exit 1
fi
echo "installed asm80 $version in $dir"
