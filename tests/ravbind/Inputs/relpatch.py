# Writes a copy of a relocatable file with link information with one field
# changed, for the reader's checks:  relpatch.py IN OUT EDIT...
#   blocks=N      the block count of the link information
#   block0=N      the block number of the first block-table entry
#   cut=N         only the first N bytes of the file
import sys

data = bytearray(open(sys.argv[1], 'rb').read())
order = 'little' if data[5] == 1 else 'big'
info = int.from_bytes(data[20:24], order)
table = info + data[info + 5]
for edit in sys.argv[3:]:
    key, value = edit.split('=')
    value = int(value, 0)
    if key == 'blocks':
        data[table:table + 4] = value.to_bytes(4, order)
    elif key == 'block0':
        data[table + 4:table + 8] = value.to_bytes(4, order)
    elif key == 'cut':
        data = data[:value]
    else:
        sys.exit('unknown edit ' + key)
open(sys.argv[2], 'wb').write(data)
