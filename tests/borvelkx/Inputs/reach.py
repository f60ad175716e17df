# Writes one source per reach limit and per side of it: the instruction at
# offset 0 (a BRA with its delay slot), then NOPs up to the target, which
# lies at 4 + d.
def write(name, lines):
    with open(name + ".src", "w") as f:
        f.write("\n".join(["        .SECTION P,CODE"] + lines + ["        .END"]) + "\n")

nop = "        NOP"
for name, d in (("bra_fwd_ok", 4094), ("bra_fwd_far", 4096)):
    # BRA at 0 and its slot at 2: the label sits at 4 + d
    write(name, ["        BRA L1", nop] + [nop] * (d // 2) + ["L1:", nop])
for name, d in (("bra_back_ok", -4096), ("bra_back_far", -4098)):
    # the label at 0 and BRA at -d - 4
    write(name, ["L1:"] + [nop] * ((-d - 4) // 2) + ["        BRA L1", nop])
for name, d in (("bt_ok", 254), ("bt_far", 256)):
    write(name, ["        BT L1"] + [nop] * (d // 2 + 1) + ["L1:", nop])
for name, d in (("movw_ok", 510), ("movw_far", 512)):
    write(name, ["        MOV.W LIT,R1"] + [nop] * (d // 2 + 1) + ["LIT:", "        .DATA.W 1000"])
for name, d in (("movl_ok", 1020), ("movl_far", 1024)):
    write(name, ["        MOV.L LIT,R1"] + [nop] * (d // 2 + 1) + ["LIT:", "        .DATA.L 100000"])
