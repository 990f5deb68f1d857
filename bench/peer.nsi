; The peer installer for the benchmark: the same payload, per user, with an
; uninstaller, a start-menu shortcut and an uninstall entry, as ours writes.
;   makensis -DPAYLOAD=<folder> -DOUT=<file> [-DSTORE] [-DEMPTY] peer.nsi
Unicode true
Name "TarnNsis"
OutFile "${OUT}"
RequestExecutionLevel user
InstallDir "$LOCALAPPDATA\Programs\TarnNsis"
!ifdef STORE
SetCompress off
!endif
Page directory
Page instfiles

Section
  SetOutPath "$INSTDIR"
!ifndef EMPTY
  File /r "${PAYLOAD}/*"
!endif
  WriteUninstaller "$INSTDIR\Uninstall.exe"
  CreateShortCut "$SMPROGRAMS\TarnNsis.lnk" "$INSTDIR\Tarnwhistle.exe"
  WriteRegStr HKCU "Software\Microsoft\Windows\CurrentVersion\Uninstall\TarnNsis" "DisplayName" "TarnNsis"
  WriteRegStr HKCU "Software\Microsoft\Windows\CurrentVersion\Uninstall\TarnNsis" "UninstallString" '"$INSTDIR\Uninstall.exe"'
SectionEnd

Section "Uninstall"
  Delete "$SMPROGRAMS\TarnNsis.lnk"
  DeleteRegKey HKCU "Software\Microsoft\Windows\CurrentVersion\Uninstall\TarnNsis"
  RMDir /r "$INSTDIR"
SectionEnd
