# Runs kxsim once per "CASE:" line of the file $1, with the line's words as
# its arguments and no input, and prints the line, the exit status and the
# first line kxsim wrote (its message, or the first line of its help).
sed -n 's/^CASE: *//p' "$1" | while IFS= read -r line; do
  eval "kxsim $line" >out 2>err </dev/null
  status=$?
  printf '[%s] status %s: %s\n' "$line" "$status" "$(cat err out | head -1)"
done
