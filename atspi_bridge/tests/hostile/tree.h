// The hostile application's tree, and its AT-SPI answers: a window "Hostile" holding three buttons
// "One", "Two" and "Three". Each behaviour replaces some answers with what a hostile application
// may send: slow answers about its window, children outside the window, a name that is not UTF-8 or
// is 32 MB long, an answer to a press that drops the connection, a second window with a title of
// 100 KB; and, as GTK's toolkit, properties read all at once (GetAll) and the window's Collection
// queried in bulk, answered truly, or with a name given twice, or with answers that name another
// application, that fill the count asked for, that name an object not among all of them, or that
// are no list.
#ifndef ATSPI_BRIDGE_TESTS_HOSTILE_TREE_H
#define ATSPI_BRIDGE_TESTS_HOSTILE_TREE_H

#include <optional>
#include <string>

#include "dbus_holders.h"

namespace atspi_bridge::hostile {

enum class Behaviour {
  kPlain,
  kSlow,
  kOutside,
  kBadName,
  kHugeName,
  kPressDrops,
  kLongTitle,
  kBulk,           // a toolkit of GTK's: GetAll, and Collection's queries, answered truly
  kTwiceNamed,     // GetAll names "Name" twice, the second time falsely
  kBulkElsewhere,  // every query's answer names an object of another application
  kBulkFull,       // every query answers as many objects as it asked for
  kBulkStranger,   // a query about roles names an object that the query of all did not
  kBulkNoList,     // every query answers a string
};

std::optional<Behaviour> behaviour_named(const std::string& name);

// The bytes a corrupt answer carries in a string, which are replaced by invalid UTF-8 when it is
// written (raw, past libdbus, which would refuse to send it).
constexpr char kCorruptMarker[] = "@@NOT-UTF-8@@";

// Children each button lists outside the window, and the depth of their parent chains.
constexpr int kOutsideChildren = 1024;
constexpr int kOutsideDepth = 70;
// The delay of every slow answer: just under the bridge's per-call bound.
constexpr int kSlowAnswerMs = 1900;
// The length of the huge name, and the characters of the long title (each "ä", two bytes).
constexpr std::size_t kHugeNameBytes = 32u << 20;
constexpr std::size_t kLongTitleCharacters = 50000;

struct Answer {
  Message reply;  // null: none is sent
  bool corrupt = false;
  int delay_ms = 0;
};

class Tree {
 public:
  // `bus_name`: the application's unique name on its bus, which its object references carry.
  // `direct_address`: what GetApplicationBusAddress answers; none answers UnknownObject, as Qt.
  Tree(Behaviour behaviour, std::string bus_name, std::optional<std::string> direct_address);

  Answer answer(DBusMessage* call, bool over_direct) const;

 private:
  Behaviour behaviour_;
  std::string bus_name_;
  std::optional<std::string> direct_address_;
};

}  // namespace atspi_bridge::hostile

#endif  // ATSPI_BRIDGE_TESTS_HOSTILE_TREE_H
