# Resources built into a module:
#
#   morvane_add_resources(<target> ID <id>
#                         [FORM <NAME> <file.txt>]...
#                         [RAW <TYPE> <NAME> <file>]...
#                         [UTF16 <TYPE> <NAME> <file.txt>]...)
#
# vcl_rescomp turns the files into one generated source (see host/tools/rescomp/rescomp.cpp for
# what each kind becomes) that is added to <target>; its static registrar registers the resources
# for the module the target ends up in, where vcl::FindResource finds them. <id> is a C identifier
# unique in the final module. TYPE is a number or RT_RCDATA, RT_BITMAP, ... Relative file names
# are taken from the calling directory. The target must use the host runtime (vcl/resources.h).
#
# For a STATIC library nothing else refers to the generated object, so the linker would drop it;
# everything that links the library is therefore told to require the object's symbol
# vcl_resources_<id>.
function(morvane_add_resources target)
  if(NOT TARGET ${target})
    message(FATAL_ERROR "morvane_add_resources: no target ${target}")
  endif()
  set(id "")
  set(args "")
  set(inputs "")
  set(rest ${ARGN})
  while(NOT rest STREQUAL "")
    list(POP_FRONT rest keyword)
    if(keyword STREQUAL "ID")
      list(POP_FRONT rest id)
      continue()
    elseif(keyword STREQUAL "FORM")
      set(option --form)
      set(operands 2)
    elseif(keyword STREQUAL "RAW")
      set(option --raw)
      set(operands 3)
    elseif(keyword STREQUAL "UTF16")
      set(option --utf16)
      set(operands 3)
    else()
      message(FATAL_ERROR "morvane_add_resources(${target}): unexpected '${keyword}'")
    endif()
    list(LENGTH rest left)
    if(left LESS operands)
      message(FATAL_ERROR "morvane_add_resources(${target}): ${keyword} needs ${operands} values")
    endif()
    math(EXPR last "${operands} - 1")
    list(SUBLIST rest 0 ${last} head)
    list(GET rest ${last} file)
    foreach(i RANGE 1 ${operands})
      list(POP_FRONT rest)
    endforeach()
    cmake_path(ABSOLUTE_PATH file BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR})
    list(APPEND args ${option} ${head} ${file})
    list(APPEND inputs ${file})
  endwhile()
  if(NOT id MATCHES "^[A-Za-z_][A-Za-z0-9_]*$")
    message(FATAL_ERROR "morvane_add_resources(${target}): ID must be a C identifier")
  endif()
  if(NOT inputs)
    message(FATAL_ERROR "morvane_add_resources(${target}): no resources")
  endif()

  set(out ${CMAKE_CURRENT_BINARY_DIR}/vcl_resources_${id}.cpp)
  add_custom_command(OUTPUT ${out}
                     COMMAND vcl_rescomp ${out} ${id} ${args}
                     DEPENDS vcl_rescomp ${inputs}
                     COMMENT "Compiling resources ${id} of ${target}"
                     VERBATIM)
  target_sources(${target} PRIVATE ${out})
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "STATIC_LIBRARY")
    target_link_options(${target} INTERFACE "LINKER:--undefined=vcl_resources_${id}")
  endif()
endfunction()

# The package pictures and version information, written at build time by vcl_resgen
# (host/tools/resgen/resgen.cpp, where the pictures are drawn):
#
#   morvane_package_images(<outdir> <outvar>)
#
# sets up the command that writes into <outdir> (relative: to the calling binary directory)
#   trootcollection.bmp  the 24x24 palette glyph (RT_BITMAP)
#   mainicon.icon        the 32x32 icon image (RT_ICON)
#   mainicon.group       its icon group, naming icon 1 (RT_GROUP_ICON)
#   version.bin          the version information (RT_VERSION)
# and sets <outvar> to those four absolute paths, in that order. Hand them to
# morvane_add_resources (RAW <TYPE> <NAME> <file>) in the same directory: its command depends on
# them, so they are rewritten whenever vcl_resgen changes. Calling it again in the same directory
# with the same <outdir> only sets <outvar>; another directory must use an <outdir> of its own
# (a generated file belongs to the directory whose command writes it).
function(morvane_package_images outdir outvar)
  cmake_path(ABSOLUTE_PATH outdir BASE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR} NORMALIZE)
  string(REGEX REPLACE "/+$" "" outdir "${outdir}")
  set(files ${outdir}/trootcollection.bmp ${outdir}/mainicon.icon ${outdir}/mainicon.group
            ${outdir}/version.bin)
  string(MD5 key "${outdir}")
  get_property(owner GLOBAL PROPERTY MORVANE_PACKAGE_IMAGES_${key})
  if("${owner}" STREQUAL "")
    set_property(GLOBAL PROPERTY MORVANE_PACKAGE_IMAGES_${key} ${CMAKE_CURRENT_SOURCE_DIR})
    add_custom_command(OUTPUT ${files}
                       COMMAND vcl_resgen ${outdir}
                       DEPENDS vcl_resgen
                       COMMENT "Writing the package pictures and version information"
                       VERBATIM)
  elseif(NOT "${owner}" STREQUAL CMAKE_CURRENT_SOURCE_DIR)
    message(FATAL_ERROR "morvane_package_images: ${outdir} is already written by ${owner}; "
                        "give this directory an output directory of its own")
  endif()
  set(${outvar} ${files} PARENT_SCOPE)
endfunction()
