// Lists the windows on screen as "<pid> <window number> <application>" lines: the two numbers that
// start kiv-computer-use for a window (--pid <pid> --window <window number>). macOS only:
//   swift scripts/macos/list-windows.swift [application name]
// Owner pid and window number come from CGWindowListCopyWindowInfo, as a host would read them;
// they need no screen-recording permission (window titles would).
import CoreGraphics
import Foundation

let wanted = CommandLine.arguments.dropFirst().first
let options: CGWindowListOption = [.optionOnScreenOnly, .excludeDesktopElements]
guard let windows = CGWindowListCopyWindowInfo(options, kCGNullWindowID) as? [[String: Any]] else {
  FileHandle.standardError.write("list-windows: the window server gave no window list\n".data(using: .utf8)!)
  exit(1)
}
for window in windows {
  // Layer 0 holds applications' ordinary windows; menus, the Dock and the menu bar lie above it.
  guard let pid = window[kCGWindowOwnerPID as String] as? Int,
        let number = window[kCGWindowNumber as String] as? Int,
        let layer = window[kCGWindowLayer as String] as? Int, layer == 0 else { continue }
  let owner = window[kCGWindowOwnerName as String] as? String ?? ""
  if let wanted = wanted, owner != wanted { continue }
  print("\(pid) \(number) \(owner)")
}
