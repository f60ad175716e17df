# A launcher directory $1/bin with ravspawn, a ravbind stand-in that prints
# its arguments and fails, and two tools for the ";command" lines.
set -e
rm -rf "$1"
mkdir -p "$1/bin" "$1/work"
cp "$KX_BIN/ravspawn" "$1/bin/ravspawn"
printf '#!/bin/sh\necho "ravbind $*"\necho "ravbind error" >&2\nexit 3\n' > "$1/bin/ravbind"
printf '#!/bin/sh\necho "tool out $*"\necho "tool err" >&2\necho "tool out again"\nexit 5\n' > "$1/bin/tool"
printf '#!/bin/sh\nsleep 0\necho "second $*"\n' > "$1/bin/second"
chmod +x "$1/bin/ravbind" "$1/bin/tool" "$1/bin/second"
