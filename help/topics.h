// Every help topic the program opens, named once. The dialogs hand these to ShellHelp; the help
// file must hold a topic for each (the help tests check kTopicsOpened against the shipped file).
// Names are code page 850, compared exactly.
#pragma once

#include "ui/res_cp850.h"

inline constexpr const char* kTopicContents = "h.contents";
inline constexpr const char* kTopicHelpOnHelp = res_cp850<"HilfeÜberHilfe">;
// The simple dialogs that run with the generic dialog function.
inline constexpr const char* kTopicGenericDialog = "GenericDialog";

// Master-data editors and the remark editor.
inline constexpr const char* kTopicGartlingDefinieren = "GartlingDefinieren";
inline constexpr const char* kTopicDuengerDefinieren = "DuengerDefinieren";
inline constexpr const char* kTopicBehandlungDefinieren = "BehandlungDefinieren";
inline constexpr const char* kTopicKulturDefinieren = "KulturDefinieren";
inline constexpr const char* kTopicKultGruppeDefinieren = "KultGruppeDefinieren";
inline constexpr const char* kTopicBemerkungInfoDlg = "BemerkungInfoDlg";

// The list dialog and the measure editors.
inline constexpr const char* kTopicBearbeitenDialog = "BearbeitenDialog";
inline constexpr const char* kTopicDuengungBearbeiten = "DuengungBearbeiten";
inline constexpr const char* kTopicDuengDetailBearbeiten = "DuengDetailBearbeiten";
inline constexpr const char* kTopicBehandlungBearbeiten = "BehandlungBearbeiten";
inline constexpr const char* kTopicBehandlDetBearbeiten = "BehandlDetBearbeiten";
inline constexpr const char* kTopicPflanzenBearbeiten = "PflanzenBearbeiten";
inline constexpr const char* kTopicBodUntersBearbeiten = "BodUntersBearbeiten";
inline constexpr const char* kTopicVeredelungBearbeiten = "VeredelungBearbeiten";
inline constexpr const char* kTopicRodenBearbeiten = "RodenBearbeiten";
inline constexpr const char* kTopicErntenBearbeiten = "ErntenBearbeiten";
inline constexpr const char* kTopicAndereArbBearbeiten = "AndereArbBearbeiten";

// Evaluations, the report window and printing.
inline constexpr const char* kTopicGartlingAuswert = "GartlingAuswert";
inline constexpr const char* kTopicKulturAuswert = "KulturAuswert";
inline constexpr const char* kTopicKultGrpAuswert = "KultGrpAuswert";
inline constexpr const char* kTopicDuengerAuswert = "DuengerAuswert";
inline constexpr const char* kTopicMittelAuswert = "MittelAuswert";
inline constexpr const char* kTopicBehandlungAuswert = "BehandlungAuswert";
inline constexpr const char* kTopicBodUntersAuswert = "BodUntersAuswert";
inline constexpr const char* kTopicArbeitAuswert = "ArbeitAuswert";
inline constexpr const char* kTopicAuswertDruckOptionen = "AuswertDruckOptionen";
inline constexpr const char* kTopicAuswertEditor = "AuswertEditor";
inline constexpr const char* kTopicDruckDialog = "DruckDialog";
inline constexpr const char* kTopicDruckerSetup = "DruckerSetup";
inline constexpr const char* kTopicSteuerZeichen = "SteuerZeichen";

// Data exchange and safety.
inline constexpr const char* kTopicImExportSichern = "ImExportSichern";
inline constexpr const char* kTopicBackupRestore = "BackupRestore";

// The plant-protection record and its completion of one treatment.
inline constexpr const char* kTopicPflanzenschutzAufzeichnung = "PflanzenschutzAufzeichnung";
inline constexpr const char* kTopicPflanzenschutzSatz = "PflanzenschutzSatz";

inline constexpr const char* kTopicsOpened[] = {
    kTopicContents,           kTopicHelpOnHelp,           kTopicGenericDialog,
    kTopicGartlingDefinieren, kTopicDuengerDefinieren,    kTopicBehandlungDefinieren,
    kTopicKulturDefinieren,   kTopicKultGruppeDefinieren, kTopicBemerkungInfoDlg,
    kTopicBearbeitenDialog,   kTopicDuengungBearbeiten,   kTopicDuengDetailBearbeiten,
    kTopicBehandlungBearbeiten, kTopicBehandlDetBearbeiten, kTopicPflanzenBearbeiten,
    kTopicBodUntersBearbeiten, kTopicVeredelungBearbeiten, kTopicRodenBearbeiten,
    kTopicErntenBearbeiten,   kTopicAndereArbBearbeiten,  kTopicGartlingAuswert,
    kTopicKulturAuswert,      kTopicKultGrpAuswert,       kTopicDuengerAuswert,
    kTopicMittelAuswert,      kTopicBehandlungAuswert,    kTopicBodUntersAuswert,
    kTopicArbeitAuswert,      kTopicAuswertDruckOptionen, kTopicAuswertEditor,
    kTopicDruckDialog,        kTopicDruckerSetup,         kTopicSteuerZeichen,
    kTopicImExportSichern,    kTopicBackupRestore,        kTopicPflanzenschutzAufzeichnung,
    kTopicPflanzenschutzSatz,
};
