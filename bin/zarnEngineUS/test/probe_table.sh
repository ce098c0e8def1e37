#!/usr/bin/env bash
# The probe-site table of the program (.vexo_probes: per site a 32-bit
# address word, then the 32-bit probe number) holds the numbers 45 to 50 of
# the network wrappers and 2 to 5 of the operator's test marks.
set -euo pipefail
objdump=$1
program=$2
# objdump -s prints the section as lines of an offset and four words, each
# word as its bytes in memory order (little-endian); every second word is a
# number.
numbers=()
while read -r w; do
  [ ${#w} = 8 ] || continue
  numbers+=($((16#${w:6:2}${w:4:2}${w:2:2}${w:0:2})))
done < <("$objdump" -s -j .vexo_probes "$program" | awk '/^ [0-9a-f]+ / { print $3; print $5 }')
missing=0
for n in 2 3 4 5 45 46 47 48 49 50; do
  found=0
  for m in "${numbers[@]}"; do [ "$m" = "$n" ] && found=1; done
  if [ "$found" = 0 ]; then
    echo "probe $n is not in .vexo_probes of $program" >&2
    missing=1
  fi
done
[ "$missing" = 0 ] && echo "probes 2 to 5 and 45 to 50 found among ${#numbers[@]} entries"
exit "$missing"
