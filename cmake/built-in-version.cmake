# TARNWHISTLE_BUILT_IN_VERSION: the version the program carries when the
# build sets none, read from ground/product.h, where it is stated.
file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/../src/ground/product.h version_line
     REGEX "^#define TARNWHISTLE_VERSION \"")
string(REGEX REPLACE "^#define TARNWHISTLE_VERSION \"([0-9.]+)\".*" "\\1"
       TARNWHISTLE_BUILT_IN_VERSION "${version_line}")
