// The built-in sample desktop, served when MACSIM_DESKTOP is unset: a notes application (pid 4242,
// windows 77 and 78) and a calculator (pid 5151, window 91). macsim/README.md describes it.
#include "state.h"

namespace macsim::detail {

// Effects name their targets by id, so renaming "note-count", "notes-list", "status-text",
// "pin-checkbox" or "calc-display" means changing the matching "target" too. Effects write fixed
// values and compute nothing: "calc-equals" shows "15" whatever was pressed before, and
// "new-note-button" sets "4 notes", which is the three listed notes plus the one it appends. That
// appended row sits at y 262, one 28-point step below "note-3" at 234, so moving the rows means
// moving it as well. Points are in one shared space, not relative to the parent: the toolbar has
// the same origin as its window, (100, 80).
const char* const sample_desktop_json = R"desktop(
{
 "trusted": true,
 "applications": [
  {
   "pid": 4242,
   "windows": [
    {
     "id": "notes-window",
     "window": 77,
     "attributes": {
      "AXRole": "AXWindow",
      "AXTitle": "Groceries",
      "AXSubrole": "AXStandardWindow",
      "AXMain": true,
      "AXFocused": true,
      "AXPosition": {"point": [100, 80]},
      "AXSize": {"size": [900, 640]},
      "AXEnabled": true
     },
     "children": [
      {
       "id": "notes-toolbar",
       "window": 77,
       "attributes": {
        "AXRole": "AXToolbar",
        "AXPosition": {"point": [100, 80]},
        "AXSize": {"size": [900, 52]},
        "AXEnabled": true
       },
       "children": [
        {
         "id": "new-note-button",
         "window": 77,
         "attributes": {
          "AXRole": "AXButton",
          "AXTitle": "New Note",
          "AXIdentifier": "newNote",
          "AXPosition": {"point": [180, 92]},
          "AXSize": {"size": [84, 28]},
          "AXEnabled": true
         },
         "actions": ["AXPress"],
         "on_press": [
          {"target": "note-count", "attributes": {"AXValue": "4 notes"}},
          {
           "target": "notes-list",
           "append_child": {
            "window": 77,
            "attributes": {
             "AXRole": "AXStaticText",
             "AXValue": "New Note",
             "AXPosition": {"point": [110, 262]},
             "AXSize": {"size": [220, 24]},
             "AXEnabled": true
            }
           }
          }
         ]
        },
        {
         "id": "delete-button",
         "window": 77,
         "attributes": {
          "AXRole": "AXButton",
          "AXTitle": "Delete",
          "AXIdentifier": "deleteNote",
          "AXPosition": {"point": [272, 92]},
          "AXSize": {"size": [64, 28]},
          "AXEnabled": false
         },
         "actions": ["AXPress"]
        },
        {
         "id": "share-button",
         "window": 77,
         "attributes": {
          "AXRole": "AXButton",
          "AXDescription": "Share",
          "AXIdentifier": "share",
          "AXPosition": {"point": [920, 92]},
          "AXSize": {"size": [40, 28]},
          "AXEnabled": true
         },
         "actions": ["AXShowMenu"]
        }
       ]
      },
      {
       "id": "notes-split",
       "window": 77,
       "attributes": {
        "AXRole": "AXSplitGroup",
        "AXPosition": {"point": [100, 132]},
        "AXSize": {"size": [900, 588]},
        "AXEnabled": true
       },
       "children": [
        {
         "id": "sidebar",
         "window": 77,
         "attributes": {
          "AXRole": "AXGroup",
          "AXDescription": "Sidebar",
          "AXPosition": {"point": [100, 132]},
          "AXSize": {"size": [240, 588]},
          "AXEnabled": true
         },
         "children": [
          {
           "id": "search-field",
           "window": 77,
           "attributes": {
            "AXRole": "AXTextField",
            "AXSubrole": "AXSearchField",
            "AXDescription": "Search",
            "AXValue": "",
            "AXSelectedText": "",
            "AXPosition": {"point": [110, 140]},
            "AXSize": {"size": [220, 24]},
            "AXEnabled": true
           },
           "settable": ["AXValue", "AXSelectedText"]
          },
          {
           "id": "notes-list",
           "window": 77,
           "attributes": {
            "AXRole": "AXList",
            "AXDescription": "Notes",
            "AXPosition": {"point": [100, 172]},
            "AXSize": {"size": [240, 500]},
            "AXEnabled": true
           },
           "children": [
            {
             "id": "note-1",
             "window": 77,
             "attributes": {
              "AXRole": "AXStaticText",
              "AXValue": "Groceries",
              "AXPosition": {"point": [110, 178]},
              "AXSize": {"size": [220, 24]},
              "AXEnabled": true
             }
            },
            {
             "id": "note-2",
             "window": 77,
             "attributes": {
              "AXRole": "AXStaticText",
              "AXValue": "Trip ideas",
              "AXPosition": {"point": [110, 206]},
              "AXSize": {"size": [220, 24]},
              "AXEnabled": true
             }
            },
            {
             "id": "note-3",
             "window": 77,
             "attributes": {
              "AXRole": "AXStaticText",
              "AXValue": "Meeting notes",
              "AXPosition": {"point": [110, 234]},
              "AXSize": {"size": [220, 24]},
              "AXEnabled": true
             }
            }
           ]
          },
          {
           "id": "note-count",
           "window": 77,
           "attributes": {
            "AXRole": "AXStaticText",
            "AXValue": "3 notes",
            "AXPosition": {"point": [110, 690]},
            "AXSize": {"size": [220, 20]},
            "AXEnabled": true
           }
          }
         ]
        },
        {
         "id": "editor",
         "window": 77,
         "attributes": {
          "AXRole": "AXGroup",
          "AXDescription": "Editor",
          "AXPosition": {"point": [340, 132]},
          "AXSize": {"size": [660, 588]},
          "AXEnabled": true
         },
         "children": [
          {
           "id": "title-field",
           "window": 77,
           "attributes": {
            "AXRole": "AXTextField",
            "AXDescription": "Title",
            "AXValue": "Groceries",
            "AXSelectedText": "",
            "AXPosition": {"point": [360, 148]},
            "AXSize": {"size": [620, 30]},
            "AXEnabled": true
           },
           "settable": ["AXValue", "AXSelectedText"]
          },
          {
           "id": "body-area",
           "window": 77,
           "attributes": {
            "AXRole": "AXTextArea",
            "AXDescription": "Note body",
            "AXValue": "Milk, eggs, flour and butter for the weekend pancakes. Remember the good maple syrup from the market on the corner, not the thin one from the supermarket. Apples (six, the tart kind), two lemons, a bunch of parsley, garlic, olive oil if we are out, coffee beans (medium roast), oat milk for Sam, and something for Friday dinner: maybe the chickpea curry again, which needs coconut milk, spinach, tomatoes, ginger and rice. Milk, eggs, flour and butter for the weekend pancakes. Remember the good maple syrup from the market on the corner, not the thin one from the supermarket. Apples (six, the tart kind), two lemons, a bunch of parsley, garlic, olive oil if we are out, coffee beans (medium roast), oat milk for Sam, and something for Friday dinner: maybe the chickpea curry again, which needs coconut milk, spinach, tomatoes, ginger and rice. Milk, eggs, flour and butter for the weekend pancakes. Remember the good maple syrup from the market on the corner, not the thin one from the supermarket. Apples (six, the tart kind), two lemons, a bunch of parsley, garlic, olive oil if we are out, coffee beans (medium roast), oat milk for Sam, and something for Friday dinner: maybe the chickpea curry again, which needs coconut milk, spinach, tomatoes, ginger and rice. Milk, eggs, flour and butter for the weekend pancakes. Remember the good maple syrup from the market on the corner, not the thin one from the supermarket. Apples (six, the tart kind), two lemons, a bunch of parsley, garlic, olive oil if we are out, coffee beans (medium roast), oat milk for Sam, and something for Friday dinner: maybe the chickpea curry again, which needs coconut milk, spinach, tomatoes, ginger and rice.",
            "AXSelectedText": "",
            "AXPosition": {"point": [360, 190]},
            "AXSize": {"size": [620, 420]},
            "AXEnabled": true
           },
           "settable": ["AXValue", "AXSelectedText"]
          },
          {
           "id": "pin-checkbox",
           "window": 77,
           "attributes": {
            "AXRole": "AXCheckBox",
            "AXTitle": "Pin note",
            "AXValue": 0,
            "AXPosition": {"point": [360, 622]},
            "AXSize": {"size": [90, 20]},
            "AXEnabled": true
           },
           "actions": ["AXPress"],
           "on_press": [{"target": "pin-checkbox", "attributes": {"AXValue": 1}}]
          },
          {
           "id": "footer",
           "window": 77,
           "attributes": {
            "AXRole": "AXGroup",
            "AXPosition": {"point": [340, 650]},
            "AXSize": {"size": [660, 70]},
            "AXEnabled": true
           },
           "children": [
            {
             "id": "status-text",
             "window": 77,
             "attributes": {
              "AXRole": "AXStaticText",
              "AXValue": "Edited",
              "AXPosition": {"point": [360, 672]},
              "AXSize": {"size": [200, 20]},
              "AXEnabled": true
             }
            },
            {
             "id": "save-button",
             "window": 77,
             "attributes": {
              "AXRole": "AXButton",
              "AXTitle": "Save",
              "AXIdentifier": "save",
              "AXPosition": {"point": [900, 668]},
              "AXSize": {"size": [80, 28]},
              "AXEnabled": true
             },
             "actions": ["AXPress"],
             "on_press": [{"target": "status-text", "attributes": {"AXValue": "Saved"}}]
            }
           ]
          }
         ]
        }
       ]
      }
     ],
     "actions": ["AXRaise"]
    },
    {
     "id": "prefs-window",
     "window": 78,
     "attributes": {
      "AXRole": "AXWindow",
      "AXTitle": "Preferences",
      "AXSubrole": "AXDialog",
      "AXPosition": {"point": [400, 200]},
      "AXSize": {"size": [420, 260]},
      "AXEnabled": true
     },
     "children": [
      {
       "id": "sync-checkbox",
       "window": 78,
       "attributes": {
        "AXRole": "AXCheckBox",
        "AXTitle": "Sync notes",
        "AXValue": 1,
        "AXPosition": {"point": [430, 240]},
        "AXSize": {"size": [120, 20]},
        "AXEnabled": true
       },
       "actions": ["AXPress"]
      },
      {
       "id": "font-size-popup",
       "window": 78,
       "attributes": {
        "AXRole": "AXPopUpButton",
        "AXTitle": "Font size",
        "AXValue": "12",
        "AXPosition": {"point": [430, 280]},
        "AXSize": {"size": [100, 26]},
        "AXEnabled": true
       },
       "actions": ["AXPress", "AXShowMenu"]
      },
      {
       "id": "prefs-done-button",
       "window": 78,
       "attributes": {
        "AXRole": "AXButton",
        "AXTitle": "Done",
        "AXPosition": {"point": [720, 410]},
        "AXSize": {"size": [80, 28]},
        "AXEnabled": true
       },
       "actions": ["AXPress"]
      }
     ],
     "actions": ["AXRaise"]
    }
   ]
  },
  {
   "pid": 5151,
   "windows": [
    {
     "id": "calc-window",
     "window": 91,
     "attributes": {
      "AXRole": "AXWindow",
      "AXTitle": "Calculator",
      "AXSubrole": "AXStandardWindow",
      "AXPosition": {"point": [1100, 120]},
      "AXSize": {"size": [232, 320]},
      "AXEnabled": true
     },
     "children": [
      {
       "id": "calc-display",
       "window": 91,
       "attributes": {
        "AXRole": "AXStaticText",
        "AXValue": "0",
        "AXPosition": {"point": [1110, 150]},
        "AXSize": {"size": [212, 50]},
        "AXEnabled": true
       }
      },
      {
       "id": "calc-7",
       "window": 91,
       "attributes": {
        "AXRole": "AXButton",
        "AXTitle": "7",
        "AXPosition": {"point": [1110, 210]},
        "AXSize": {"size": [50, 40]},
        "AXEnabled": true
       },
       "actions": ["AXPress"],
       "on_press": [{"target": "calc-display", "attributes": {"AXValue": "7"}}]
      },
      {
       "id": "calc-plus",
       "window": 91,
       "attributes": {
        "AXRole": "AXButton",
        "AXTitle": "+",
        "AXPosition": {"point": [1270, 210]},
        "AXSize": {"size": [50, 40]},
        "AXEnabled": true
       },
       "actions": ["AXPress"]
      },
      {
       "id": "calc-equals",
       "window": 91,
       "attributes": {
        "AXRole": "AXButton",
        "AXTitle": "=",
        "AXPosition": {"point": [1270, 380]},
        "AXSize": {"size": [50, 40]},
        "AXEnabled": true
       },
       "actions": ["AXPress"],
       "on_press": [{"target": "calc-display", "attributes": {"AXValue": "15"}}]
      }
     ],
     "actions": ["AXRaise"]
    }
   ]
  }
 ]
}
)desktop";

}  // namespace macsim::detail
