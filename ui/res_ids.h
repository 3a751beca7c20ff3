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
    // Texts of our own, beyond the original table.
    kTextOldBackup = 8100,     // a backup whose master records carry no numbers was restored
    kTextDatabaseInUse = 8101, // another program or tool has the database open
    kTextLogForeign = 8102,    // the log names a file that was replaced: nothing was replayed
};

// ---- planting and transplanting editor (dialog 2017) ---------------------------------------
enum : int {
    kTextTransplantSure = 8026,
    kTextPlotAreaExceeded = 8034,
    kTextTooFewPlants = 8036,
    kTextTitlePlanting = 8084,
    kTextTitleTransplanting = 8086,
    kButtonNewCrop = 3023,
    kPrmHoursPermanent = 7020,
    kPrmHoursSeasonal = 7022,
    kPrmPlantCount = 7035,
    kPrmRowDistance = 7045,
    kPrmPlantDistance = 7046,
    kPrmYearlyLoss = 7047,
    kPrmExtraPaths = 7048,
    kPrmPricePerPiece = 7051,
    kPrmLitresPerPot = 7069,
};

// ---- further ids the dialogs and editors name ---------------------------------------------
enum : int {
    kButtonEdit = 3003,
    kButtonDelete = 3004,
    kButtonBack = 3005,
    kButtonGoTo = 3006,
    kButtonContents = 3007,
    kButtonClose = 3008,
    kButtonInfo = 3010,
    kButtonInsert = 3016,
    kButtonSequences = 3020,
    kButtonSetup = 3029,
    kRadioRange = 4047,
    kRadioCrops = 4051,
    kRadioFertilisers = 4052,
    kRadioAgents = 4053,
    kRadioOverwriteAll = 4054,
    kRadioConfirm = 4055,
    kCheckToFile = 5000,
    kCheckNoQuestion = 5018,
    kCheckContainer = 5019,
    kListTypes = 6002,
    kListBox = 6003,
    kListPorts = 6007,
    kListExportCrops = 6011,
    kListDefinitions = 6012,
    kListPlotLine = 6013,
    kPrompterFile = 7044,
    kTextTitle = 8000,
    kTextOverwriteFile = 8007,
    kTextOwnType = 8012,
    kTextSaveQuestion = 8019,
    kTextYes = 8020,
    kTextNo = 8021,
    kTextPreparing = 8043,
    kTextPrinting = 8044,
    kTextPageHeader = 8046,
    kTextNoHelpFile = 8048,
    kTextBackupRunning = 8069,
    kTextRestoreNeedsEmpty = 8070,
    kTextNoPrologue = 8098,
    kEditorRemark = 10000,
};

// ---- further ids the dialogs and editors name ---------------------------------------------
enum : int {
    kButtonFirst = 3017,
    kButtonLast = 3018,
    kButtonOptions = 3019,
    kButtonPageUp = 3021,
    kButtonPageDown = 3022,
    kButtonPrint = 3026,
    kButtonDown = 3030,
    kButtonUp = 3031,
    kListPlots = 6009,
    kTextDateLine = 8035,
    kTextTotals = 8040,
    kTextTooManyWindows = 8041,
    kTextTitleLine = 8045,
    kTextContentKg = 8071,
    kTextCrop = 8072,
    kTextPlot = 8073,
    kTextFertiliser = 8074,
    kTextOnPlot = 8090,
    kTextFromPlot = 8091,
    kTextTotalCost = 8092,
    kTextAgent = 8093,
};

// ---- further ids the dialogs and editors name ---------------------------------------------
enum : int {
    kRadioAllDefinitions = 4056,
    kRadioAllPages = 4063,
    kListCrops = 6010,
    kTextPrinterNotReady = 8042,
    kTextHelpNotReady = 8049,
};

// ---- plant-protection records and their extra data -----------------------------------------
// Dialogs 2090-2091, push buttons 3401-3403, radio buttons 4401-4405, check boxes 5401-5402,
// list box 6400, prompters 7401-7416, static texts 9401-9405, texts 8400-8419.
enum : int {
    kDlgPflanzenschutz = 2090,       // the treatments of a period, export
    kDlgPflanzenschutzSatz = 2091,   // one treatment's record completed
    kButtonProtShow = 3401,          // "Anzeigen"
    kButtonProtEdit = 3402,          // "Vervollständigen"
    kButtonProtExport = 3403,        // "Export"
    kRadioProtCsv = 4401,
    kRadioProtJson = 4402,
    kRadioUseOpenField = 4403,
    kRadioUseEnclosed = 4404,
    kRadioUseSeed = 4405,
    kListProtMeasures = 6400,
    kPrmProtDate = 7410,             // the measure's own fields, read-only
    kPrmProtPlot = 7411,
    kPrmProtCrop = 7412,
    kPrmProtAgent = 7413,
    kPrmProtRate = 7414,
    kPrmProtWater = 7415,
    kPrmProtCropArea = 7416,
    kPrmProtFile = 7409,
    kStaticProtTreatment = 9401,
    kStaticProtMaster = 9402,
    kStaticProtUse = 9403,
    kStaticProtFormatFrame = 9404,
    kStaticProtUseFrame = 9405,
    kTextExtraDamaged = 8400,
    kTextProtTitle = 8401,
    kTextProtRecordTitle = 8402,
    kTextProtExported = 8403,
    kTextProtMissing = 8404,
    kTextProtNone = 8405,
    kTextProtWriteError = 8406,
    kTextProtNoFile = 8407,
    kTextProtComplete = 8408,
    kTextProtMeasureGone = 8409,
    kTextProtLackUser = 8410, // 8410-8418: what a row lacks, in the order of ProtectionLack
    kTextProtLackRate = 8418,
};

// ---- further ids the dialogs and editors name ---------------------------------------------
enum : int {
    kRadioAllPeriods = 4040,
    kRadioSomePeriods = 4041,
    kPrmFrom = 7011,
    kPrmTo = 7012,
};
