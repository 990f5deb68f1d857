# Sourced by the build tests: copy_checkout SOURCE DEST copies the working
# tree as it is (committed or not), without build folders, to DEST.
copy_checkout() {
  mkdir -p "$2"
  if git -C "$1" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    (cd "$1" && git ls-files -z --cached --others --exclude-standard |
       while IFS= read -r -d '' f; do [ -e "$f" ] && printf '%s\0' "$f"; done |
       tar --null -T - -cf -) | tar -xf - -C "$2"
  else
    (cd "$1" && tar --exclude='./build*' --exclude=./.git -cf - .) | tar -xf - -C "$2"
  fi
}

# configure_windows SOURCE BINARY LOG: configures the Windows half of the
# sources at SOURCE into BINARY (made afresh) with no packer and no tests,
# its output in LOG; fails as the configure fails.
configure_windows() {
  rm -rf "$2"
  cmake -S "$1/windows" -B "$2" -DCMAKE_TOOLCHAIN_FILE="$1/cmake/mingw-i686.cmake" \
        -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DTARNPACK="$2-no-packer/tarnpack" \
        >"$3" 2>&1
}
