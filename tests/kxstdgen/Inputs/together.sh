# together.sh KXSTDGEN: two library builds started at once in the current
# folder; prints "p STATUS q STATUS".
"$1" -head=string -cpu=kxb -output=p.lib >p.out 2>&1 &
p=$!
"$1" -head=string -cpu=kxb -output=q.lib >q.out 2>&1 &
q=$!
wait $p; ps=$?
wait $q; qs=$?
[ $ps -eq 0 ] && [ $qs -eq 0 ] || cat p.out q.out
rm -f p.out q.out
echo "p $ps q $qs"
