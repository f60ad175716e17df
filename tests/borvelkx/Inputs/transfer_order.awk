# Reads the edge and transfer lines of the layer dumps and writes one line
# per edge with transfers ("ENTRY: SPILL 3 R4 TRANS 1 R5 R14 RELOAD 2 R6"),
# and a line for each edge whose stores do not all come before its moves,
# or its moves before its loads.
function flush() { if (line != "") print line; line = "" }
/^Edge = / { flush(); kind = substr($0, 8); rank = 0; next }
{
    r = $1 == "SPILL:" ? 1 : $1 == "TRANS:" ? 2 : $1 == "RELOAD:" ? 3 : 0
    if (r == 0) next
    if (r < rank) print "out of order:", $0
    rank = r
    if (line == "") { line = kind ":"; edges++ }
    line = line " " substr($1, 1, length($1) - 1) " " $4 " " $7 (r == 2 ? " " $10 : "")
}
END { flush(); print "edges with transfers:", edges + 0 }
