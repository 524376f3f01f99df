#!/bin/bash
# Renders every page of the Debian documentation PDFs twice over on one raster device, in colour (RGB8) and in
# one-bit mode, and reports the pages whose second rendering differs from the first: nothing a page draws may
# change the device for the pages after it. Too long for the test suite, which keeps a sample
# (PagesTest.DocumentationPagesRenderedTwiceComeOutTheSame).
#
#   tools/check-render-twice.sh [RENDER_TOOL] [DPI]
#
# RENDER_TOOL defaults to build/release/tools/corvane-render, DPI to 72. Six renderings run at a time. Each file
# and mode gets one line: the mode, the render tool's exit status (0 same, 4 a page differs, anything else a
# failure), its summary and the file, followed by the pages that differ. The exit status is 1 when a page
# differs or a rendering fails.
set -u
tool=${1:-build/release/tools/corvane-render}
dpi=${2:-72}
if [ ! -x "$tool" ]; then
    echo "no render tool at $tool" >&2
    exit 2
fi
mapfile -t files < <(find /usr/share/doc -name '*.pdf' | sort)
if [ "${#files[@]}" -eq 0 ]; then
    echo "no PDF files under /usr/share/doc" >&2
    exit 2
fi
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

check_one()
{
    local tool=$1 dpi=$2 out=$3 mode=$4 file=$5
    local log
    log="$out/$(echo "$file $mode" | md5sum | cut -c1-16)"
    local start=$SECONDS
    "$tool" --twice -m "$mode" -r "$dpi" "$file" >"$log.out" 2>/dev/null
    local status=$?
    {
        echo "$mode $status ($((SECONDS - start)) s) $(tail -n 1 "$log.out"): $file"
        grep '^page ' "$log.out" | sed 's/^/    /'
    } >"$log.result"
}
export -f check_one

for file in "${files[@]}"; do
    for mode in rgb8 mono1; do
        echo "$mode $file"
    done
done | xargs -P 6 -L 1 bash -c 'check_one "$@"' _ "$tool" "$dpi" "$out"

failed=0
pages=0
for file in "${files[@]}"; do
    for mode in rgb8 mono1; do
        result="$out/$(echo "$file $mode" | md5sum | cut -c1-16).result"
        cat "$result"
        read -r _ status _ <"$result"
        [ "$status" != 0 ] && failed=1
        rendered=$(sed -n '1s/.* of \([0-9]*\) pages rendered twice.*/\1/p' "$result")
        pages=$((pages + ${rendered:-0}))
    done
done
echo "$pages pages compared (every page of ${#files[@]} files, once in each mode) at $dpi dpi"
exit $failed
