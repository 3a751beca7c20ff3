// The resource ids the program's code and its resource tables share: every dialog, the push
// buttons all dialogs share, and the texts and controls the code names. An id is named here
// once; the tables (ui/res_*.cpp) and the code use the name.
#pragma once

// ---- dialogs (2000-2999) -------------------------------------------------------------------
enum : int {
    kDlgHelp = 2000,
    kDlgBoxOk = 2001,
    kDlgBoxOkCancel = 2002,
    kDlgBoxYesNo = 2003,
    kDlgDruckerSetup = 2004,
    kDlgBearbeitenDialog = 2005,
    kDlgDuengungBearbeiten = 2006,
    kDlgSteuerZeichen = 2007,
    kDlgBehandlungBearbeiten = 2008,
    kDlgDuengDetailBearbeiten = 2009,
    kDlgGartlingDefinieren = 2010,
    kDlgBehandlDetBearbeiten = 2011,
    kDlgDuengerDefinieren = 2012,
    kDlgBehandlungDefinieren = 2013,
    kDlgKulturDefinieren = 2014,
    kDlgBodUntersBearbeiten = 2015,
    kDlgVeredelungBearbeiten = 2016,
    kDlgPflanzenBearbeiten = 2017,
    kDlgKultGruppeDefinieren = 2019,
    kDlgRodenBearbeiten = 2020,
    kDlgErntenBearbeiten = 2021,
    kDlgAndereArbBearbeiten = 2022,
    kDlgDuengungAuswert = 2023,
    kDlgAuswertEditor = 2024,
    kDlgBehandlungAuswert = 2025,
    kDlgBodUntersAuswert = 2026,
    kDlgGartlingAuswert = 2027,
    kDlgArbeitAuswert = 2028,
    kDlgDruckDialog = 2029,
    kDlgVeredelungAuswert = 2030,
    kDlgAuswertDruckOptionen = 2031,
    kDlgBemerkungInfoDlg = 2032,
    kDlgKulturAuswert = 2033,
    kDlgKulturExport = 2034,
    kDlgExport = 2035,
    kDlgImport = 2036,
    kDlgDefinitionenAuswahl = 2037,
    kDlgKultGrpAuswert = 2038,
    kDlgDuengerAuswert = 2039,
    kDlgMittelAuswert = 2040,
    kDlgUeberschreiben = 2041,
    kDlgPflanzenAuswert = 2042,
    kDlgBackupRestore = 2043,
};

// ---- push buttons all dialogs share (3000-3999) --------------------------------------------
enum : int {
    kButtonOk = 3000,
    kButtonCancel = 3001,
    kButtonHelp = 3009,
    kButtonYes = 3014,
    kButtonNo = 3015,
};

// ---- controls of the measure editors -------------------------------------------------------
enum : int {
    kButtonRemark = 3033,        // "Bemerkung"
    kButtonNewFertiliser = 3036, // "Neuer Dünger"
    kButtonNewAgent = 3037,      // "Neues Mittel"
    kRadioDosageStandard = 4023, // "Standard"
    kRadioDosageDefine = 4024,   // "Definieren"
    kListMeasurePlots = 6004,    // "Gartling/Kulturgruppe:"
    kListMeasureCrops = 6005,    // under "Kulturen:"
    kListMeasureFertilisers = 6006,
    kListMeasureAgents = 6008,
    kPromptMeasureDate = 7015,   // "Datum:", mask "99:99:9999"
    kPromptDetailRate = 7010,    // "Aufwandmenge:" of the detail dialogs
};

// ---- texts (8000-8999) ---------------------------------------------------------------------
enum : int {
    kTextAbout = 999, // not a table text: the about box (heading with version and build date)
    kTextNoWindow = 8001,
    kTextProgramTitle = 8002,
    kTextAttention = 8005,
    kTextPleaseWait = 8006,
    kTextPrinterHp = 8008,
    kTextPrinterNec = 8009,
    kTextPrinterEpson = 8010,
    kTextPrinterPostscript = 8011,
    kTextPortLpt1 = 8013,
    kTextIniUnusable = 8017,
    kTextNoIni = 8018,
    kTextWait = 8022,
    kTextDeleteSure = 8023,
    kTextCropGone = 8027,
    kTextCheckPlotInUse = 8028,
    kTextCheckCropInUse = 8029,
    kTextPlotInUse = 8031,
    kTextChangeSure = 8032,
    kTextMeasureInUse = 8037,
    kTextListBegin = 8038,
    kTextListEnd = 8039,
    kTextOutOfMemory = 8047,
    kTextNoAccess = 8050,
    kTextNoCrops = 8051,
    kTextAllCrops = 8052,
    kTextOpenError = 8053,
    kTextCloseError = 8054,
    kTextInitError = 8055,
    kTextCreateQuestion = 8056,
    kTextCreateError = 8057,
    kTextAddError = 8059,
    kTextReadError = 8060,
    kTextOtherName = 8061,
    kTextRewriteError = 8062,
    kTextDeleteError = 8063,
    kTextNoPlot = 8065,
    kTextTitleFertilising = 8080,
    kTextTitleTreatment = 8081,
    kTextTitleSoilAnalysis = 8082,
    kTextTitleGrafting = 8083,
    kTextTitleClearing = 8087,
    kTextTitleHarvest = 8088,
    kTextTitleOtherWork = 8089,
    kTextGroupChange = 8066,
    kTextWrongFileType = 8068,
    kTextHintDialog = 8094,
    kTextHintMenu = 8095,
    kTextHintMain = 8097,
};
