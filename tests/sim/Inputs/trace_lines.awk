# Counts the lines of a kxsim trace (an eight-digit address first) and prints
# how many came first, what followed them and how many trace lines came after
# another line, so that a test can check that none was lost and none came
# after the run's closing message.
$1 ~ /^[0-9A-F]+$/ && length($1) == 8 && NF >= 18 { n++; if (after) misplaced++; next }
{ after++; rest = rest (after > 1 ? " | " : "") $0 }
END { printf "%d trace lines, %d after others, then %d: %s\n", n, misplaced, after, rest }
