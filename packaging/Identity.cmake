# The plug-in's identity: the one place that names it. Everything a host reads
# (codes, names, version, categories) and the maker's addresses come from here.

set(SORNAVE_PRODUCT_NAME        "SORNAVE")
set(SORNAVE_DESCRIPTION         "Upward and Downward Compression")
set(SORNAVE_COMPANY_NAME        "TOLBARD AUDIO")
set(SORNAVE_VERSION             "1.9.0")
set(SORNAVE_MANUFACTURER_CODE   "Tlbd")
set(SORNAVE_PLUGIN_CODE         "SRNV")
set(SORNAVE_VST3_CATEGORIES     "Fx" "Dynamics")
set(SORNAVE_AAX_IDENTIFIER      "com.TOLBARDAUDIO.SORNAVE")
set(SORNAVE_AAX_CATEGORY        "ePlugInCategory_Dynamics")
set(SORNAVE_BUNDLE_ID           "com.tolbardaudio.sornave")

# What the installers are called: the Windows setup program, and the Debian
# package with the commands it installs.
set(SORNAVE_WINDOWS_INSTALLER_NAME "${SORNAVE_PRODUCT_NAME}-${SORNAVE_VERSION}-win64-setup.exe")
string(TOLOWER "${SORNAVE_PRODUCT_NAME}" SORNAVE_PACKAGE_NAME)

# The maker's addresses are build-time settings. This project owns no domain,
# so the defaults sit under the reserved .invalid top-level domain: lookups
# fail locally and nothing leaves the machine. Packagers set the real ones.
set(SORNAVE_MAKER_WEBSITE "https://tolbard-audio.invalid" CACHE STRING
    "Maker's web site base URL (scheme and host, no trailing slash)")
set(SORNAVE_WEB_SERVICE_URL "${SORNAVE_MAKER_WEBSITE}" CACHE STRING
    "Announcement web service base URL (https, scheme and host, no trailing slash)")

string(REGEX REPLACE "/+$" "" SORNAVE_MAKER_WEBSITE "${SORNAVE_MAKER_WEBSITE}")
string(REGEX REPLACE "/+$" "" SORNAVE_WEB_SERVICE_URL "${SORNAVE_WEB_SERVICE_URL}")
if(NOT SORNAVE_MAKER_WEBSITE MATCHES "^https://[^/]+$")
    message(FATAL_ERROR "SORNAVE_MAKER_WEBSITE must be https://host, got '${SORNAVE_MAKER_WEBSITE}'")
endif()
if(NOT SORNAVE_WEB_SERVICE_URL MATCHES "^https://[^/]+$")
    message(FATAL_ERROR "SORNAVE_WEB_SERVICE_URL must be https://host, got '${SORNAVE_WEB_SERVICE_URL}'")
endif()

string(REGEX REPLACE "^https://" "" SORNAVE_MAKER_HOST "${SORNAVE_MAKER_WEBSITE}")
set(SORNAVE_MAKER_EMAIL "support@${SORNAVE_MAKER_HOST}" CACHE STRING
    "Maker's e-mail address, shown in the VST3 factory and the LV2 description")

set(SORNAVE_CATALOGUE_URL "${SORNAVE_MAKER_WEBSITE}/all-plugins")
set(SORNAVE_LV2_URI       "${SORNAVE_MAKER_WEBSITE}/plugins/sornave")
