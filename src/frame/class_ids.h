/*
 * Holds the fixed class and dispatch-interface identifier pair for each automation class as
 * literal constants. ClassBuilder copies a pair into the ClassInfo it builds, and a class that
 * raises events takes an extra event-interface identifier.
 */
#pragma once

#include <string_view>

// The class and dispatch-interface identifiers. Fixed for ever: a front end
// that bound to them once keeps working with every later build.
namespace zan_pos::ids {

// Views of string literals, so they stay valid for the life of the program; ClassBuilder copies
// them into owned strings.
struct ClassIds {
    std::string_view classId;
    std::string_view interfaceId;
};

inline constexpr ClassIds kOctopus{"{31783CDB-B83B-479E-ACE9-99D156FA4FF6}", "{28A523E7-E890-4B36-8D57-385099099602}"};
inline constexpr ClassIds kReceiptPrinter{"{B536FBE5-3896-43D9-A176-35576EF3C8B8}",
                                          "{82089B15-FCDF-40BC-8A57-0356AA7AF958}"};
inline constexpr ClassIds kJSON{"{F9C723F0-D905-456F-81A9-FAA8A4B483E0}", "{2AB39E54-F30E-492C-877B-42367A7695D5}"};
inline constexpr ClassIds kJSONStringBuilder{"{2D297B9D-CA65-4C58-AE77-93AFBA0D9527}",
                                             "{CBA983A6-01D0-404F-9B98-72D76FF45419}"};
inline constexpr ClassIds kCashDrawer{"{E68A9AFA-1B99-4831-B21B-8ED5C868A0C3}",
                                      "{7B3B415E-3594-4E02-8E55-F757E2EF1748}"};
inline constexpr ClassIds kHabitra{"{3F42D726-0AB1-4B0A-A10F-ABFD42ECE450}", "{937EE46E-8728-4975-8DEF-0350222CB888}"};
inline constexpr ClassIds kClub{"{AFE1A778-C692-4598-A314-66F4A7B9378D}", "{58D74813-143E-4F57-A543-926360EDA56B}"};
inline constexpr ClassIds kFTP{"{4A066BB0-924A-4106-B6B2-53F99AEB1C7D}", "{35EC1645-C2ED-497E-9E54-90670ED4C8D1}"};
// The event interface identifier stands apart from ClassIds, because a class without events leaves
// ClassInfo::eventInterfaceId empty.
inline constexpr std::string_view kFTPEvents = "{18164C26-7DC2-4441-9BA0-912324D73E02}";

}  // namespace zan_pos::ids
