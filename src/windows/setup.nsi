; The setup program for Windows: a 64-bit installer in Chinese that installs Tabrimo under
; Program Files, puts a shortcut in the Start menu and registers an uninstaller with the system.
; `setup.exe /S` installs silently, `uninstall.exe /S` removes silently.
;
; scripts/build-windows.sh runs it with the installed tree and the list of its files:
;   makensis -DVERSION=0.1.0 -DSTAGE=<tree> -DFILES=<files.nsh> -DICON=<tabrimo.ico> -DOUTFILE=<setup.exe> setup.nsi
; files.nsh holds one `!insertmacro TabrimoFile "<folder>" "<file>"` per file and one
; `!insertmacro TabrimoFolder "<folder>"` per folder, deepest first: the uninstaller removes
; exactly what was installed, never a folder's other contents.

Unicode true
Target amd64-unicode
ManifestDPIAware true
SetCompressor /SOLID lzma

!macro TabrimoRequire name
  !ifndef ${name}
    !error "makensis -DVERSION=... -DSTAGE=... -DFILES=... -DICON=... -DOUTFILE=... setup.nsi: ${name} is missing"
  !endif
!macroend
!insertmacro TabrimoRequire VERSION
!insertmacro TabrimoRequire STAGE
!insertmacro TabrimoRequire FILES
!insertmacro TabrimoRequire ICON
!insertmacro TabrimoRequire OUTFILE

!include "MUI2.nsh"
!include "LogicLib.nsh"
!include "x64.nsh"

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Tabrimo"

Name "Tabrimo ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\Tabrimo"
InstallDirRegKey HKLM "Software\Tabrimo" "InstallDir"
RequestExecutionLevel admin
BrandingText "Tabrimo ${VERSION}"
VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=2052 "ProductName" "Tabrimo"
VIAddVersionKey /LANG=2052 "FileDescription" "Tabrimo 安装程序"
VIAddVersionKey /LANG=2052 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=2052 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=2052 "LegalCopyright" "Tabrimo"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
!define MUI_FINISHPAGE_RUN "$INSTDIR\tabrimo.exe"
!define MUI_FINISHPAGE_RUN_TEXT "启动 Tabrimo"

!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "SimpChinese"

Function .onInit
  ${IfNot} ${RunningX64}
    MessageBox MB_OK|MB_ICONSTOP "Tabrimo 需要 64 位的 Windows。" /SD IDOK
    Abort
  ${EndIf}
  SetRegView 64
FunctionEnd

Function un.onInit
  SetRegView 64
FunctionEnd

; Installing: one File per file, so that the uninstaller's list is the same list.
!macro TabrimoFile folder file
  SetOutPath "$INSTDIR${folder}"
  File "${STAGE}${folder}\${file}"
!macroend
!macro TabrimoFolder folder
!macroend

Section "Tabrimo"
  SetShellVarContext all
  !include "${FILES}"
  SetOutPath "$INSTDIR"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  WriteRegStr HKLM "Software\Tabrimo" "InstallDir" "$INSTDIR"
  ; The Start menu's folder of its own: the program and, beside it, its uninstaller.
  CreateDirectory "$SMPROGRAMS\Tabrimo"
  CreateShortcut "$SMPROGRAMS\Tabrimo\Tabrimo.lnk" "$INSTDIR\tabrimo.exe" "" "$INSTDIR\tabrimo.exe" 0
  CreateShortcut "$SMPROGRAMS\Tabrimo\卸载 Tabrimo.lnk" "$INSTDIR\uninstall.exe"

  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "Tabrimo"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "Tabrimo"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\tabrimo.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

; Removing: the same files, then their folders if nothing else is left in them.
!macroundef TabrimoFile
!macroundef TabrimoFolder
!macro TabrimoFile folder file
  Delete "$INSTDIR${folder}\${file}"
!macroend
!macro TabrimoFolder folder
  RMDir "$INSTDIR${folder}"
!macroend

Section "Uninstall"
  SetShellVarContext all
  Delete "$SMPROGRAMS\Tabrimo\Tabrimo.lnk"
  Delete "$SMPROGRAMS\Tabrimo\卸载 Tabrimo.lnk"
  RMDir "$SMPROGRAMS\Tabrimo"
  !include "${FILES}"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
  DeleteRegKey HKLM "Software\Tabrimo"
SectionEnd
