# The program's layers, one static library per folder, bottom first. Each links only the
# layers below it (docs/architecture.md, "Layers"); a cycle between two of them does not link,
# and the include-direction test (tests/layers/includedirection_test.cpp) names any include that
# points upward. Sources are listed here one by one: a new file is added to its layer.
# Windows backends (*_win.cpp) join the platform list once they exist; this build is for Linux.

# Program folders, the language table and its keys: what every layer uses.
add_library(kestrel_common STATIC
  common/appfolders.h common/appfolders.cpp
  common/languagekeys.h
  common/languagetable.h common/languagetable.cpp)
target_include_directories(kestrel_common PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(kestrel_common PUBLIC Qt5::Core Qt5::Xml applog)

# Operating-system services behind interfaces, with the simulator adapter (platform/sim/),
# which the adapter factory hands out beside the real adapters.
add_library(kestrel_platform STATIC
  platform/adapter.h platform/adapter.cpp
  platform/adapterfactory.h platform/adapterfactory.cpp
  platform/adaptermarker.h platform/adaptermarker.cpp
  platform/adapterpins.h
  platform/autostart.h platform/autostart_linux.cpp
  platform/captureinputs.h platform/captureinputs_linux.cpp
  platform/ctrlhdetector.h platform/ctrlhdetector.cpp
  platform/folderlock.h platform/folderlock_linux.cpp
  platform/ftdiadapter.h platform/ftdiadapter_linux.cpp
  platform/ftdieeprom.h platform/ftdieeprom.cpp
  platform/globalkeyobserver.h platform/globalkeyobserver_linux.cpp
  platform/hostresources.h platform/hostresources_linux.cpp
  platform/keyfolder.h platform/keyfolder_linux.cpp
  platform/kvexceptionhandler.h platform/kvexceptionhandler_linux.cpp
  platform/networkports.h platform/networkports_linux.cpp
  platform/porthold.h platform/porthold_linux.cpp
  platform/powerresume.h platform/powerresume_linux.cpp
  platform/privatefile.h platform/privatefile_linux.cpp
  platform/processid.h platform/processid_linux.cpp
  platform/regularfile.h platform/regularfile_linux.cpp
  platform/serialline.h platform/serialline_linux.cpp
  platform/singleinstance.h platform/singleinstance_linux.cpp
  platform/stopsignals.h platform/stopsignals_linux.cpp
  platform/systemcalls.h platform/systemcalls_linux.cpp
  platform/threadworkdir.h platform/threadworkdir_linux.cpp
  platform/usbserialport.h platform/usbserialport_linux.cpp
  platform/sim/simadapter.h platform/sim/simadapter_linux.cpp
  platform/sim/simadapterprotocol.h)
target_link_libraries(kestrel_platform PUBLIC kestrel_common Qt5::DBus Boost::boost Threads::Threads ${CMAKE_DL_LIBS})
target_link_libraries(kestrel_platform PRIVATE PkgConfig::FTDI PkgConfig::XKEYS)

# The records the device link, the data models, the packages and the control core share.
add_library(kestrel_shared STATIC
  systemcontrol/shared/commontype.h systemcontrol/shared/commontype.cpp
  systemcontrol/shared/replykind.h
  systemcontrol/shared/stoutputwidgetdata.h
  systemcontrol/shared/stresultdata.h
  systemcontrol/shared/stupgradeprocessdata.h)
target_link_libraries(kestrel_shared PUBLIC kestrel_platform)

# The device link: serial lines, frames, decoders, the link registry.
add_library(kestrel_systemcomm STATIC
  systemcomm/boardidentity.h systemcomm/boardidentity.cpp
  systemcomm/chunkqueuethread.h systemcomm/chunkqueuethread.cpp
  systemcomm/dataframepackge.h systemcomm/dataframepackge.cpp
  systemcomm/decoderflags.h systemcomm/decoderflags.cpp
  systemcomm/devicelog.h systemcomm/devicelog.cpp
  systemcomm/embcommands.h
  systemcomm/embframe.h systemcomm/embframe.cpp
  systemcomm/embframecutter.h systemcomm/embframecutter.cpp
  systemcomm/embframelayout.h
  systemcomm/framebodyhead.h
  systemcomm/framemetatypes.h systemcomm/framemetatypes.cpp
  systemcomm/lefield.h systemcomm/lefield.cpp
  systemcomm/linkevents.h systemcomm/linkevents.cpp
  systemcomm/linkregistry.h systemcomm/linkregistry.cpp
  systemcomm/packgepara.h
  systemcomm/portcandidates.h systemcomm/portcandidates.cpp
  systemcomm/serialportcontroller.h systemcomm/serialportcontroller.cpp
  systemcomm/serialportcontrollerprivate.h systemcomm/serialportcontrollerprivate.cpp
  systemcomm/syncdatadecoder.h systemcomm/syncdatadecoder.cpp
  systemcomm/syncispdatadecoder.h systemcomm/syncispdatadecoder.cpp
  systemcomm/unpackgepara.h)
target_link_libraries(kestrel_systemcomm PUBLIC kestrel_shared Qt5::SerialPort)

# What the program knows of the chassis, its cards and the operator's settings. Of the
# device link it uses only the port candidates' defaults (the configuration's fallback).
add_library(kestrel_datamodel STATIC
  datamodel/cardcatalogue.h datamodel/cardcatalogue.cpp
  datamodel/componentinfo.h datamodel/componentinfo.cpp
  datamodel/controldatamodel.h datamodel/controldatamodel.cpp
  datamodel/ediddatamodel.h datamodel/ediddatamodel.cpp
  datamodel/equipmentalarmdatamodel.h datamodel/equipmentalarmdatamodel.cpp
  datamodel/finfo.h
  datamodel/firewaremodel.h datamodel/firewaremodel.cpp
  datamodel/firmwaretree.h datamodel/firmwaretree.cpp
  datamodel/firmwareversion.h datamodel/firmwareversion.cpp
  datamodel/inforofconfig.h datamodel/inforofconfig.cpp
  datamodel/outputchoices.h datamodel/outputchoices.cpp
  datamodel/outputtimingbuilder.h datamodel/outputtimingbuilder.cpp
  datamodel/outputtimingrecord.h
  datamodel/programinfo.h datamodel/programinfo.cpp
  datamodel/routputsetdatamodel.h datamodel/routputsetdatamodel.cpp
  datamodel/selectedpart.h
  datamodel/selfcheckjudge.h datamodel/selfcheckjudge.cpp
  datamodel/selfcheckmodel.h datamodel/selfcheckmodel.cpp
  datamodel/settingvalue.h datamodel/settingvalue.cpp
  datamodel/timingcalculator.h datamodel/timingcalculator.cpp
  datamodel/timingtables.h datamodel/timingtables.cpp
  datamodel/upgradefileitem.h
  datamodel/upgradeplan.h
  datamodel/usersettings.h datamodel/usersettings.cpp)
target_link_libraries(kestrel_datamodel PUBLIC kestrel_systemcomm)

# Upgrade packages: finding, unpacking, decrypting, checking signatures, matching parts.
add_library(kestrel_package STATIC
  package/archiveextractor.h package/archiveextractor.cpp
  package/imagedecryptor.h package/imagedecryptor.cpp
  package/packagedescription.h
  package/packageentry.h package/packageentry.cpp
  package/packagekey.h package/packagekey.cpp
  package/packagelocator.h package/packagelocator.cpp
  package/packageloader.h package/packageloader.cpp
  package/packagematcher.h package/packagematcher.cpp
  package/packagereader.h package/packagereader.cpp
  package/packagesignature.h package/packagesignature.cpp
  package/packagetrust.h package/packagetrust.cpp
  package/packageverifier.h package/packageverifier.cpp
  package/signingkey.h package/signingkey.cpp
  package/unpackfolder.h package/unpackfolder.cpp
  package/upgradeitembuilder.h package/upgradeitembuilder.cpp)
target_link_libraries(kestrel_package PUBLIC kestrel_datamodel filecipher LibArchive::LibArchive)
target_link_libraries(kestrel_package PRIVATE PkgConfig::SODIUM)

# The control core: the controllers, the upgrade runs, the signal hub.
add_library(kestrel_systemcontrol STATIC
  systemcontrol/alarmreports.h systemcontrol/alarmreports.cpp
  systemcontrol/bootloaderimage.h systemcontrol/bootloaderimage.cpp
  systemcontrol/configuredadapter.h systemcontrol/configuredadapter.cpp
  systemcontrol/controllercallqueue.h systemcontrol/controllercallqueue.cpp
  systemcontrol/controllercheck.h systemcontrol/controllercheck.cpp
  systemcontrol/controllerequipmentalarm.h systemcontrol/controllerequipmentalarm.cpp
  systemcontrol/controllerfireware.h systemcontrol/controllerfireware.cpp
  systemcontrol/controllerfirewareupgrade.h systemcontrol/controllerfirewareupgrade.cpp
  systemcontrol/controllerfirewareupgradebootloader.cpp
  systemcontrol/controllerfirewareupgradelink.cpp
  systemcontrol/controllerfirewareupgradeprivate.h
  systemcontrol/controlleroutset.h systemcontrol/controlleroutset.cpp
  systemcontrol/hostsampler.h systemcontrol/hostsampler.cpp
  systemcontrol/icontrolbase.h systemcontrol/icontrolbase.cpp
  systemcontrol/maincontroller.h systemcontrol/maincontroller.cpp
  systemcontrol/outputsetlayout.h
  systemcontrol/resultmodel.h systemcontrol/resultmodel.cpp
  systemcontrol/selfcheckoutcome.h systemcontrol/selfcheckoutcome.cpp
  systemcontrol/stm32bootloaderclient.h systemcontrol/stm32bootloaderclient.cpp
  systemcontrol/upgradeestimate.h systemcontrol/upgradeestimate.cpp)
target_link_libraries(kestrel_systemcontrol PUBLIC kestrel_package kestrel_systemcomm hostmetrics)

# Start-up helpers of the entry point: the local control channel, the marker file, the logging
# set-up.
add_library(kestrel_shell STATIC
  shell/localcontrolclient.h shell/localcontrolclient.cpp
  shell/localcontrolserver.h shell/localcontrolserver.cpp
  shell/logsetup.h shell/logsetup.cpp
  shell/markerfile.h shell/markerfile.cpp)
target_link_libraries(kestrel_shell PUBLIC kestrel_systemcontrol Qt5::Network)

# The command-line front end's commands (kestrel-cli's main is tools/kestrel-cli/main.cpp).
add_library(kestrel_cli STATIC
  cli/chassisconnect.h cli/chassisconnect.cpp
  cli/clierror.h cli/clierror.cpp
  cli/clistop.h cli/clistop.cpp
  cli/commandhelp.h cli/commandhelp.cpp
  cli/kestrelcli.h cli/kestrelcli.cpp
  cli/monitorcommand.h cli/monitorcommand.cpp
  cli/outputcommand.h cli/outputcommand.cpp
  cli/outputtap.h cli/outputtap.cpp
  cli/probecommand.h cli/probecommand.cpp
  cli/programconfigcheck.h cli/programconfigcheck.cpp
  cli/selfcheckcommand.h cli/selfcheckcommand.cpp
  cli/timingcommand.h cli/timingcommand.cpp
  cli/upgradecommand.h cli/upgradecommand.cpp
  cli/upgradeplanreport.h cli/upgradeplanreport.cpp
  cli/upgradeprogressview.h cli/upgradeprogressview.cpp
  cli/versionreport.h cli/versionreport.cpp)
target_link_libraries(kestrel_cli PUBLIC kestrel_shell filecipher hostmetrics)

# Everything below the widgets, under the name the tools, tests, benchmarks and fuzzers link.
# Nothing in it includes QtWidgets.
add_library(kestrelcore INTERFACE)
target_link_libraries(kestrelcore INTERFACE kestrel_cli kestrel_shell kestrel_systemcontrol kestrel_package
  kestrel_datamodel kestrel_systemcomm kestrel_shared kestrel_platform kestrel_common)

if(KESTREL_GUI)
  # The window: the widgets and the output settings page, which sits at the top of the source
  # folder beside the entry point, split by responsibility.
  add_library(kestrel_widgets STATIC
    widgets/adapterconsentdialog.h widgets/adapterconsentdialog.cpp
    widgets/applicationlook.h widgets/applicationlook.cpp
    widgets/branchdelegate.h widgets/branchdelegate.cpp
    widgets/combobox.h widgets/combobox.cpp
    widgets/dialogwidget.h widgets/dialogwidget.cpp
    widgets/disablealteventfilter.h widgets/disablealteventfilter.cpp
    widgets/equipmentalarmwidget.h widgets/equipmentalarmwidget.cpp
    widgets/equipmentselftestdatamodel.h widgets/equipmentselftestdatamodel.cpp
    widgets/equipmentselftestwidget.h widgets/equipmentselftestwidget.cpp
    widgets/filesystemwatcher.h widgets/filesystemwatcher.cpp
    widgets/framelesshelper.h widgets/framelesshelper.cpp
    widgets/keybroadhook.h widgets/keybroadhook.cpp
    widgets/loaddingthread.h widgets/loaddingthread.cpp
    widgets/loadtipwidget.h widgets/loadtipwidget.cpp
    widgets/msgbox.h widgets/msgbox.cpp
    widgets/mydelegate.h widgets/mydelegate.cpp
    widgets/mymodel.h widgets/mymodel.cpp
    widgets/myprogressbarstyle.h widgets/myprogressbarstyle.cpp
    widgets/packagefolderdialog.h widgets/packagefolderdialog.cpp
    widgets/resetfactorytipwidget.h widgets/resetfactorytipwidget.cpp
    widgets/resourcefiles.h widgets/resourcefiles.cpp
    widgets/spinbox.h widgets/spinbox.cpp
    widgets/splitmoderadiobutton.h widgets/splitmoderadiobutton.cpp
    widgets/titlebar.h widgets/titlebar.cpp
    widgets/upgradeactivity.h widgets/upgradeactivity.cpp
    widgets/widget.h widgets/widget.cpp
    widgets/widgetnavigation.cpp
    widgets/widgetpackage.cpp
    widgets/widgetresults.cpp
    widgets/widgetstatus.cpp
    widgets/widgettree.cpp
    widgets/widgetupgrade.cpp
    widgets/widgetwindow.cpp
    outputsetwidget.h outputsetwidget.cpp
    outputsetwidgetrules.cpp
    outputsetwidgettasks.cpp
    Resources/resources.qrc)
  target_link_libraries(kestrel_widgets PUBLIC kestrel_cli kestrel_shell kestrel_systemcontrol Qt5::Gui Qt5::Widgets Qt5::Svg)
  add_library(kestrelui INTERFACE)
  target_link_libraries(kestrelui INTERFACE kestrel_widgets kestrelcore)

  add_executable(kestrel main.cpp)
  target_link_libraries(kestrel PRIVATE kestrelui)
  add_dependencies(kestrel kestrel_runtime_files)
endif()
