#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace corvanta {

// Every text the capture engine shows: message boxes, questions and
// status-bar messages. The numbers are the survey program's string ids; the
// window shows captureText(id) and the tests read the same table.
enum class CaptureText : int {
  // Status messages.
  CollectingStarted = 198,
  Paused = 192,
  Cleared = 193,                   // a blank: the status pane is emptied
  ClickLocation = 220,
  ChooseStart = 223,
  NavigationModeOriented = 231,
  NavigationModeNotOriented = 232,
  PointByPointChosen = 35023,
  ClickLocationGps = 195,
  AccessPointAdded = 204,
  AccessPointCancelled = 186,
  AccessPointsDeleted = 188,
  SurveyDataDeleted = 189,
  LastSegmentDeleted = 191,
  AllDeleted = 187,
  LocationSynchronizedStatus = 199,
  VisitReferencePointSoon = 200,
  OrientationUpdated = 202,
  WaitingForGps = 61206,
  ClickOnLocation = 61205,
  GpsLocationPrompt = 236,
  StillMeasuring = 61210,
  JournalWriteFailed = 61213,      // once per run of failures; collection goes on

  // Instructional message boxes (not shown when assistance is off).
  PlaceAccessPoint = 221,
  AccessPointPlaced = 144,
  WalkStarted = 150,
  SegmentClosed = 152,
  LocationSynchronized = 153,
  StartContinuous = 222,
  StartGps = 203,
  StartNavigationUnit = 149,
  PauseHint = 151,
  FaceTheTop = 207,
  SetGpsLocationHint = 235,

  // Questions (Yes/No).
  ConfirmClearAll = 166,
  ConfirmClearAccessPoints = 167,
  ConfirmClearSurveyData = 168,
  ConfirmClearLastSegment = 170,
  ConfirmDeleteAccessPoint = 61211,
  ConfirmDeleteReferencePoint = 61212,
  RecoverJournal = 61214,          // "%1": the data points; see recoveryQuestionText()

  // Shown whatever the assistance level.
  GpsOutOfRange = 61207,           // Retry/Cancel
  GpsLocationNotSet = 61208,       // OK/Cancel
  LastReferencePoint = 61209,      // OK
  NavigationUnitProblem = 171,     // Retry/Cancel, from the worker
  NoAdapter = 174,
  AdapterAccessDenied = 229,
  NoSpectrumAnalyzer = 230,
  GpsProblem = 233,
};

// The text of `id`, exactly as the window shows it.
std::string_view captureText(CaptureText id);

// Whether `id` names a text of the table (a string id the worker sends).
bool isCaptureText(int id);

// The question asked when an opened survey has an unsaved walk in its
// recovery journal: RecoverJournal with its "%1" replaced by the number of
// data points.
std::string recoveryQuestionText(std::size_t dataPoints);

}  // namespace corvanta
