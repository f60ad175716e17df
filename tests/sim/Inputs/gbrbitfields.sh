# Builds gbrbitfields.c for one model and level behind the GBR start-up st.obj
# and runs it, printing the model, the level and main's value.
m=$1 o=$2
kxc -nologo -cpu=$m -optimize=$o -gbr=user -objectfile=d$m$o.obj gbrbitfields.c > /dev/null || exit 1
ravbind -nologo st.obj d$m$o.obj -form=absolute '-start=P/1000,D,$G0,S/8000' -entry=_start -output=d$m$o.abs > /dev/null || exit 1
kxsim -cpu=$m d$m$o.abs
echo "$m $o status $?"
