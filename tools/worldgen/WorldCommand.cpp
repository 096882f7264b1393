/*
 * Runs the worldgen command: the arguments become a CommandLine, then it either prints help, the
 * statement syntax or the demo text, or builds a world and writes it. One CWorldParser is fed the
 * demo text, each description file, each -e statement and finally --clock, then CheckWorld
 * validates the result before WriteWorld creates the folder. Every fault is a returned string,
 * empty meaning success, which RunWorldCommand maps to an exit code.
 */
#include "tools/worldgen/WorldCommand.h"

#include <fstream>
#include <iterator>
#include <optional>

#include "tools/worldgen/WorldDemo.h"
#include "tools/worldgen/WorldParser.h"
#include "tools/worldgen/WorldWriter.h"

namespace korv::worldgen {

namespace {

constexpr const char* kUsage = R"(usage: worldgen [options] FOLDER
       worldgen --demo FOLDER
Writes a complete working folder for the alarm receiver: the English word files, molvey.cfg,
Korvane.cfg, molvey.pwd with the rights files, and in the data folder the logger database,
qzphoneb.ook, officena.mes and the empty allusers folder.

  -f, --description FILE   take the world from a description file (may be repeated)
  -e, --line STATEMENT     one more description statement, after the files (no passwords)
      --clock SECONDS      the clock the files are written with (same as "clock SECONDS")
      --texts PATH         folder holding gnrlword.eng and alinword.eng, or the text table (.tsv)
      --force              write over a folder that already holds a working folder
      --demo FOLDER        write the demonstration world into FOLDER
      --print-demo         print the demonstration world's description and stop
      --syntax             list the statements of a description and stop
  -h, --help               show this and stop
)";

// Holds the parsed arguments; folder comes from the single positional argument or from --demo.
struct CommandLine {
  std::vector<std::string> descriptionFiles;
  std::vector<std::string> lines;
  std::optional<std::string> clock;
  std::string texts;
  std::string folder;
  bool force = false;
  bool demo = false;
  bool printDemo = false;
  bool syntax = false;
  bool help = false;
};

// The value of an option, from the next argument; false when there is none.
bool TakeValue(const std::vector<std::string>& args, std::size_t& i, std::string& value) {
  // Advances i past the value so the loop does not read it again as an argument; a value starting
  // with '-' is still taken.
  if (i + 1 >= args.size()) return false;
  value = args[++i];
  return true;
}

std::string ParseOption(const std::vector<std::string>& args, std::size_t& i, CommandLine& c) {
  const std::string& a = args[i];
  std::string value;
  const std::pair<const char*, bool CommandLine::*> switches[] = {{"-h", &CommandLine::help},
                                                                   {"--help", &CommandLine::help},
                                                                   {"--force", &CommandLine::force},
                                                                   {"--print-demo", &CommandLine::printDemo},
                                                                   {"--syntax", &CommandLine::syntax}};
  for (const auto& [name, flag] : switches) {
    if (a == name) {
      c.*flag = true;
      return {};
    }
  }
  if (a != "-f" && a != "--description" && a != "-e" && a != "--line" && a != "--clock" && a != "--texts" &&
      a != "--demo") {
    return "unknown option " + a;
  }
  if (!TakeValue(args, i, value)) return a + " needs a value";
  if (a == "-f" || a == "--description") c.descriptionFiles.push_back(value);
  if (a == "-e" || a == "--line") c.lines.push_back(value);
  if (a == "--clock") c.clock = value;
  if (a == "--texts") c.texts = value;
  // --demo sets the folder too, so a positional folder given after it is reported as one too many.
  if (a == "--demo") {
    c.demo = true;
    c.folder = value;
  }
  return {};
}

std::string ParseCommandLine(const std::vector<std::string>& args, CommandLine& c) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    // Only an argument longer than one character that starts with '-' is an option; a lone "-" is
    // taken as the folder.
    if (args[i].size() > 1 && args[i][0] == '-') {
      std::string fault = ParseOption(args, i, c);
      if (!fault.empty()) return fault;
    } else if (c.folder.empty()) {
      c.folder = args[i];
    } else {
      return "one folder only: " + args[i] + " is one too many";
    }
  }
  // Help, --syntax and --print-demo need no folder and skip the remaining checks.
  if (c.help || c.syntax || c.printDemo) return {};
  if (c.folder.empty()) return "no folder given";
  if (c.demo && !(c.descriptionFiles.empty() && c.lines.empty())) return "--demo takes no description";
  return {};
}

std::string ReadDescriptions(const CommandLine& c, CWorldParser& parser) {
  // The demo's device link is named inside the folder's world path. Each source is labelled
  // ("demo", the file path, "-e N", "--clock") so a parser error can say where it came from.
  if (c.demo && !parser.ParseText(DemoWorldText(WorldFolderPath(c.folder)), "demo")) return parser.Error();
  for (const std::string& path : c.descriptionFiles) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return "cannot read the description " + path;
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!parser.ParseText(text, path)) return parser.Error();
  }
  for (std::size_t i = 0; i < c.lines.size(); ++i) {
    if (!parser.ParseLine(c.lines[i], "-e " + std::to_string(i + 1), false)) return parser.Error();
  }
  // The clock is parsed after every other statement, as a "clock SECONDS" statement.
  if (c.clock && !parser.ParseLine("clock " + *c.clock, "--clock", false)) return parser.Error();
  return {};
}

}  // namespace

int RunWorldCommand(const std::vector<std::string>& args, const std::string& defaultTexts, std::ostream& out,
                    std::ostream& err) {
  CommandLine c;
  std::string fault = ParseCommandLine(args, c);
  if (!fault.empty()) {
    err << "worldgen: " << fault << "\n" << kUsage;
    return kCommandUsage;
  }
  if (c.help || c.syntax || c.printDemo) {
    // Help wins over --syntax, which wins over --print-demo; the demo is printed with a
    // placeholder folder, and c_str gives it the same pointer type as kUsage.
    out << (c.help ? kUsage : c.syntax ? WorldSyntaxHelp() : DemoWorldText("/path/to/FOLDER").c_str());
    return kCommandDone;
  }
  WorldDescription world;
  CWorldParser parser(world);
  fault = ReadDescriptions(c, parser);
  if (fault.empty()) fault = CheckWorld(world);
  if (!fault.empty()) {
    err << "worldgen: " << fault << "\n";
    return kCommandUsage;
  }
  WorldWriteOptions options;
  // An empty --texts falls back to the caller's default text source.
  options.textSource = c.texts.empty() ? defaultTexts : c.texts;
  options.replace = c.force;
  fault = WriteWorld(c.folder, world, options);
  if (!fault.empty()) {
    err << "worldgen: " << fault << "\n";
    return kCommandWriteFailed;
  }
  out << "worldgen: wrote " << WorldFolderPath(c.folder) << " (" << world.sites.size()
      << (world.sites.size() == 1 ? " site" : " sites") << ", data folder " << WorldDataFolder(c.folder, world)
      << ")\n";
  return kCommandDone;
}

}  // namespace korv::worldgen
