#!/usr/bin/env bash
# check_exports.sh LIBRARY HEADER: the library exports the header's functions and its two texts, under the symbol
# version ZELSSL, and nothing else; and it does not link libssl.
set -euo pipefail

declared=$({ grep '^ZEL_API' "$2" | grep -oE 'zel_[a-z_]+\(' | tr -d '('; printf '%s\n' zel_legal_notice zel_version_info; } | sed 's/$/@@ZELSSL/' | sort)
exported=$(nm --dynamic --defined-only "$1" | awk '$2 != "A" { print $3 }' | sort)
diff <(echo "$declared") <(echo "$exported")
[[ $(wc -l <<<"$exported") == 32 ]]
[[ $(ldd "$1") != *libssl* ]]
