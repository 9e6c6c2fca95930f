; The Windows installer: puts the 64-bit VST3 bundle where every VST3 host looks
; and registers an uninstaller in the system's program list. Everything that
; names the plug-in comes from the build (packaging/windows/installer/Installer.cmake):
;   PRODUCT, COMPANY, VERSION, VERSION_QUAD, WEBSITE  the identity
;   BUNDLE_DIR                                        the built SORNAVE.vst3 folder
;   LICENSE_FILE, OUTFILE                             licence text and output file
; /S installs or uninstalls without a window.

Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel admin
ManifestSupportedOS all

!include "MUI2.nsh"
!include "FileFunc.nsh"

!define BUNDLE        "${PRODUCT}.vst3"
!define VST3_FOLDER   "$COMMONFILES64\VST3"
!define UNINSTALLER   "Uninstall ${PRODUCT}.exe"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${PRODUCT}"

Name "${PRODUCT}"
OutFile "${OUTFILE}"
; Only the uninstaller lives here; the bundle's place is fixed by the VST3 rules.
InstallDir "$PROGRAMFILES64\${COMPANY}\${PRODUCT}"
BrandingText "${COMPANY}"
ShowInstDetails show
ShowUninstDetails show

!define MUI_ABORTWARNING
!define MUI_WELCOMEPAGE_TEXT "This installs the ${PRODUCT} ${VERSION} VST3 plug-in for 64-bit hosts in$\r$\n$\r$\n${VST3_FOLDER}\${BUNDLE}$\r$\n$\r$\nClose your audio applications before you continue."
!define MUI_FINISHPAGE_TEXT "${PRODUCT} is installed. Let your host rescan its VST3 plug-ins to find it."
!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_LICENSE "${LICENSE_FILE}"
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

; The installer's own version resource names the same company, product and
; version as the module's.
VIProductVersion "${VERSION_QUAD}"
VIFileVersion    "${VERSION_QUAD}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "CompanyName"     "${COMPANY}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "ProductName"     "${PRODUCT}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "ProductVersion"  "${VERSION}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "FileVersion"     "${VERSION}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "FileDescription" "${PRODUCT} ${VERSION} Setup"
VIAddVersionKey /LANG=${LANG_ENGLISH} "LegalCopyright"  "${COMPANY}, GPL-3.0"

!macro UseMachineWideLocations
    SetShellVarContext all
    SetRegView 64
!macroend

Function .onInit
    !insertmacro UseMachineWideLocations
FunctionEnd

Function un.onInit
    !insertmacro UseMachineWideLocations
FunctionEnd

Section "${PRODUCT} VST3" SectionPlugin
    SectionIn RO

    ; Installing over an earlier version replaces the whole bundle, so that no
    ; file of the old one stays behind in it.
    RMDir /r "${VST3_FOLDER}\${BUNDLE}"
    IfFileExists "${VST3_FOLDER}\${BUNDLE}\*.*" 0 +2
        Abort "${VST3_FOLDER}\${BUNDLE} is in use. Close your audio applications and run the installer again."

    SetOutPath "${VST3_FOLDER}\${BUNDLE}"
    File /r "${BUNDLE_DIR}/*"

    SetOutPath "$INSTDIR"
    WriteUninstaller "$INSTDIR\${UNINSTALLER}"

    ${GetSize} "${VST3_FOLDER}\${BUNDLE}" "/S=0K" $0 $1 $2
    WriteRegStr   HKLM "${UNINSTALL_KEY}" "DisplayName"          "${PRODUCT}"
    WriteRegStr   HKLM "${UNINSTALL_KEY}" "DisplayVersion"       "${VERSION}"
    WriteRegStr   HKLM "${UNINSTALL_KEY}" "Publisher"            "${COMPANY}"
    WriteRegStr   HKLM "${UNINSTALL_KEY}" "URLInfoAbout"         "${WEBSITE}"
    WriteRegStr   HKLM "${UNINSTALL_KEY}" "InstallLocation"      "${VST3_FOLDER}\${BUNDLE}"
    WriteRegStr   HKLM "${UNINSTALL_KEY}" "DisplayIcon"          "$INSTDIR\${UNINSTALLER},0"
    WriteRegStr   HKLM "${UNINSTALL_KEY}" "UninstallString"      "$\"$INSTDIR\${UNINSTALLER}$\""
    WriteRegStr   HKLM "${UNINSTALL_KEY}" "QuietUninstallString" "$\"$INSTDIR\${UNINSTALLER}$\" /S"
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize"        $0
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify"             1
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair"             1
SectionEnd

Section "Uninstall"
    RMDir /r "${VST3_FOLDER}\${BUNDLE}"
    Delete "$INSTDIR\${UNINSTALLER}"
    ; The folders only go when empty: never remove what is not ours.
    RMDir "$INSTDIR"
    ${un.GetParent} "$INSTDIR" $0
    RMDir "$0"
    DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
