#pragma once
// The command ids the frame's actions carry (QAction::data), so that every part of the program
// names a command the same way, whichever menu or button sends it.

namespace korv::CommandId {

constexpr int kTechnicalSupport = 32772;
constexpr int kToggleHelpBar = 32771;
constexpr int kAcknowledgeSelectedTool = 32775;
constexpr int kAcknowledgeSelected = 32796;
constexpr int kExportAlarmList = 32795;
constexpr int kViewGraph = 32805;
constexpr int kConfiguration = 32806;
constexpr int kAdvancedConfiguration = 32807;
constexpr int kPrintPreview = 57609;
constexpr int kExit = 57665;
constexpr int kHelpTopics = 57667;
constexpr int kContextHelp = 57670;  // F1
constexpr int kAbout = 57664;
constexpr int kPortAbort = 1007;

// The Start menu: command and the language text of its program's title.
struct LaunchCommand {
  int command;
  int menuText;
};
constexpr LaunchCommand kLaunchCommands[] = {{32797, 136}, {32798, 137}, {32799, 141}, {32803, 138},
                                             {32800, 591}, {32801, 593}, {32802, 148}, {32810, 781}};

}  // namespace korv::CommandId
