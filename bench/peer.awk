# The peer: the same transfer in awk, flushing every output line.
#   awk -v out=OUTPUT -f peer.awk LISTING
function emit(line) { printf "%s\n", line > out; fflush(out) }
BEGIN { rule = "************************************************************" }
NR == 1 { emit($0); emit(rule); next }
{ sub(/\r$/, ""); f[(NR - 2) % 9] = $0 }
(NR - 2) % 9 == 8 { block() }
function block() {
  emit(f[0] " " f[6] " " f[3]); emit(f[1]); emit(f[5] ", " f[8])
  emit("(H)" f[4]); emit("(C)" f[2]); emit("(W)" f[7]); emit(rule)
}
END {
  if (NR == 0) { emit(""); emit(rule) }
  if (NR > 1 && (NR - 2) % 9 != 8) { for (i = (NR - 1) % 9; i < 9; i++) f[i] = ""; block() }
}
