# Sets up a library generator test in $1: a tool directory lib/ with the
# recording stand-ins as kxc and ravbind, and a start directory run/ that
# holds the library-source archives (variants kxml, kxa, kxbfpls and kxmfls;
# with -c-only as $2, without the C++ sources).
set -e
chmod -R u+w "$1" 2>/dev/null || true
rm -rf "$1"
mkdir -p "$1/lib" "$1/run"
cp "$KX_TESTBIN/kxtest_stdtool" "$1/lib/kxc"
cp "$KX_TESTBIN/kxtest_stdtool" "$1/lib/ravbind"
kxtest_stdlibsrc ${2:+"$2"} "$1/run" kxml kxa kxbfpls kxmfls
