# Checks that the subsystems include each other only downwards and that no
# files include each other in a circle.
#
#   cmake -DROOTS=<dir>;<dir>... -DLEVELS=<level>;<level>... -P CheckIncludeLayers.cmake
#
# ROOTS are include roots: every .h and .cpp below them is read, and a file is
# known by its path under its root ("engine/RideGain.h"), whose first folder is
# its subsystem. LEVELS lists the subsystems from the bottom up; subsystems on
# one level are separated by commas and may not include each other. A file may
# include its own subsystem and any lower one. A subsystem folder that no level
# names is an error, so a new folder has to be given its place.

cmake_minimum_required(VERSION 3.22)

if(NOT ROOTS OR NOT LEVELS)
    message(FATAL_ERROR "usage: cmake -DROOTS=<dirs> -DLEVELS=<levels> -P CheckIncludeLayers.cmake")
endif()

set(level 0)
set(known_subsystems)
foreach(entry IN LISTS LEVELS)
    string(REPLACE "," ";" subsystems "${entry}")
    foreach(subsystem IN LISTS subsystems)
        set(level_of_${subsystem} ${level})
        list(APPEND known_subsystems ${subsystem})
    endforeach()
    math(EXPR level "${level} + 1")
endforeach()

set(problems)
set(files)

foreach(root IN LISTS ROOTS)
    get_filename_component(root "${root}" ABSOLUTE)
    file(GLOB_RECURSE found RELATIVE "${root}" "${root}/*.h" "${root}/*.cpp")
    foreach(key IN LISTS found)
        if(NOT key MATCHES "/")
            continue()   # files beside the subsystems (generated headers' templates)
        endif()
        set(path_of_${key} "${root}/${key}")
        list(APPEND files ${key})
    endforeach()
endforeach()
list(SORT files)

function(subsystem_of key out)
    string(REGEX REPLACE "/.*" "" subsystem "${key}")
    set(${out} ${subsystem} PARENT_SCOPE)
endfunction()

# Resolves a quoted include the way the compiler does here: beside the including
# file first, then under each root. Empty when it names no file that was read.
function(resolve includer name out)
    get_filename_component(folder "${includer}" DIRECTORY)
    set(resolved)
    if(DEFINED path_of_${folder}/${name})
        set(resolved "${folder}/${name}")
    elseif(DEFINED path_of_${name})
        set(resolved "${name}")
    endif()
    set(${out} "${resolved}" PARENT_SCOPE)
endfunction()

foreach(key IN LISTS files)
    subsystem_of("${key}" subsystem)
    if(NOT DEFINED level_of_${subsystem})
        list(APPEND problems "unplaced: ${subsystem}/ (${key}) is on no level")
        continue()
    endif()

    file(STRINGS "${path_of_${key}}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"]+\"")
    set(edges_${key})
    foreach(line IN LISTS lines)
        string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*" "\\1" name "${line}")
        resolve("${key}" "${name}" target)
        if(target)
            list(APPEND edges_${key} "${target}")
            subsystem_of("${target}" target_subsystem)
        elseif(name MATCHES "/")
            subsystem_of("${name}" target_subsystem)
        else()
            continue()   # a generated header or a system one
        endif()

        if(target_subsystem STREQUAL subsystem OR NOT DEFINED level_of_${target_subsystem})
            continue()
        endif()
        if(NOT level_of_${target_subsystem} LESS level_of_${subsystem})
            list(APPEND problems "upward: ${key} includes ${name}")
        endif()
    endforeach()
endforeach()

# Include circles: drop every file that includes no remaining file or that no
# remaining file includes, until none goes. What is left lies on a circle (or
# between two).
set(remaining ${files})
set(changed TRUE)
while(changed)
    set(changed FALSE)
    set(included)
    foreach(key IN LISTS remaining)
        list(APPEND included ${edges_${key}})
    endforeach()
    set(kept)
    foreach(key IN LISTS remaining)
        set(leads_on FALSE)
        foreach(target IN LISTS edges_${key})
            if(target IN_LIST remaining)
                set(leads_on TRUE)
                break()
            endif()
        endforeach()
        if(leads_on AND key IN_LIST included)
            list(APPEND kept ${key})
        else()
            set(changed TRUE)
        endif()
    endforeach()
    set(remaining ${kept})
endwhile()

if(remaining)
    string(REPLACE ";" ", " circle "${remaining}")
    list(APPEND problems "circle: ${circle} include each other")
endif()

list(LENGTH files file_count)
if(problems)
    foreach(problem IN LISTS problems)
        message("${problem}")
    endforeach()
    list(LENGTH problems problem_count)
    message(FATAL_ERROR "include layers: ${problem_count} problem(s) in ${file_count} files")
endif()

message("include layers: ${file_count} files, every include runs downwards, no circles")
