# The developer's kit's .def: the module's .def as a program imports from it, without the
# internal names some exports are made from (an import library tool would take those for
# the imported names).
#   cmake -DINPUT=<module .def> -DOUTPUT=<kit .def> -P KitDef.cmake
cmake_minimum_required(VERSION 3.25)
file(READ ${INPUT} text)
string(REGEX REPLACE "[ \t]*=[ \t]*[A-Za-z_][A-Za-z0-9_@]*" "" text "${text}")
file(WRITE ${OUTPUT} "${text}")
