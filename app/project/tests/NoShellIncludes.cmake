# Fails when a source of the given folders includes from the program's shell (app/shell):
# the project model and the shared code build without it.
#   cmake -DFOLDERS="<folder>;<folder>" -P NoShellIncludes.cmake
foreach(folder IN LISTS FOLDERS)
  file(GLOB_RECURSE sources ${folder}/*.h ${folder}/*.cpp)
  foreach(f IN LISTS sources)
    file(STRINGS ${f} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]app/shell/")
    if(lines)
      message(SEND_ERROR "${f} includes from app/shell: ${lines}")
    endif()
  endforeach()
endforeach()
