# Doxygen's input filter for include/qvx/*.h: the file's first comment describes the file,
# every other plain comment documents what follows it, and section rules ("/* ---- Title")
# stay plain comments.
1s|^/\* |/** @file\n * |
1!s|^\([ ]*\)/\* \([^-]\)|\1/** \2|
