#!/bin/sh
# Runs a command without the right to write into read-only folders: root has
# that right, so as root the command runs as the user nobody; any other user
# runs it as is.
if [ "$(id -u)" = 0 ]; then
  exec setpriv --reuid=65534 --regid=65534 --clear-groups "$@"
fi
exec "$@"
