#pragma once
// The operator's warnings at the end of a request and at the restart after a cut-off one, in
// UTF-8 (the boxes take them converted to Windows-1250). One place, so that the live box and the
// restart's box say the same thing in the same words.
//
// Money that was moved is named by the operation that moved it; each kind has its sentences:
// the amount goes between `before` and the text that follows it.
namespace warningtext {

struct MovedMoneyWords {
    const char* before;         // "Platba kartou "
    const char* handOverAfter;  // the document was not handed over
    const char* elsewhereAfter; // the request failed elsewhere
    const char* handOverCaption;
    const char* elsewhereCaption;
};

// A card payment taken (a purchase, with cash back, a withdrawal).
inline constexpr MovedMoneyWords payment{
    "Platba kartou ",
    " EUR bola schválená, ale jej doklad sa nepodarilo odovzdať na tlač.\r\n\r\nZákazník už "
    "zaplatil. Platbu neopakujte.",
    " EUR bola schválená, ale spracovanie požiadavky sa nepodarilo dokončiť.\r\n\r\nZákazník už "
    "zaplatil. Platbu neopakujte.",
    "Doklad schválenej platby nebol odovzdaný",
    "Požiadavka schválenej platby zlyhala",
};
inline constexpr MovedMoneyWords refund{
    "Vrátenie platby kartou ",
    " EUR bolo schválené, ale jeho doklad sa nepodarilo odovzdať na tlač.\r\n\r\nPeniaze už boli "
    "zákazníkovi vrátené. Vrátenie neopakujte.",
    " EUR bolo schválené, ale spracovanie požiadavky sa nepodarilo dokončiť.\r\n\r\nPeniaze už "
    "boli zákazníkovi vrátené. Vrátenie neopakujte.",
    "Doklad schváleného vrátenia platby nebol odovzdaný",
    "Požiadavka schváleného vrátenia platby zlyhala",
};
inline constexpr MovedMoneyWords cancellation{
    "Zrušenie platby kartou ",
    " EUR bolo schválené, ale jeho doklad sa nepodarilo odovzdať na tlač.\r\n\r\nPeniaze už boli "
    "zákazníkovi vrátené. Zrušenie neopakujte.",
    " EUR bolo schválené, ale spracovanie požiadavky sa nepodarilo dokončiť.\r\n\r\nPeniaze už "
    "boli zákazníkovi vrátené. Zrušenie neopakujte.",
    "Doklad schváleného zrušenia platby nebol odovzdaný",
    "Požiadavka schváleného zrušenia platby zlyhala",
};
inline constexpr MovedMoneyWords reversal{
    "Storno poslednej platby kartou ",
    " EUR bolo schválené, ale jeho doklad sa nepodarilo odovzdať na tlač.\r\n\r\nPeniaze už boli "
    "zákazníkovi vrátené. Storno neopakujte.",
    " EUR bolo schválené, ale spracovanie požiadavky sa nepodarilo dokončiť.\r\n\r\nPeniaze už "
    "boli zákazníkovi vrátené. Storno neopakujte.",
    "Doklad schváleného storna platby nebol odovzdaný",
    "Požiadavka schváleného storna platby zlyhala",
};

// The terminal took the request and its answer was never read.
inline constexpr const char* unknownCaption = "Neznámy výsledok platby";
inline constexpr const char* unknownText =
    "Výsledok platby nie je známy: terminál požiadavku prijal, ale jeho odpoveď sa nepodarilo "
    "prečítať.\r\nZákazník mohol zaplatiť. Pred opakovaním platby skontrolujte poslednú "
    "transakciu na termináli.";

// The refund after a refused signature: its answer lost (live), or cut off by a kill (restart).
// Both end with the same sentence.
inline constexpr const char* refundUnknownCaption = "Neznámy výsledok vrátenia platby";
inline constexpr const char* refundUnknownAfter =
    " EUR bola schválená a terminál prijal jej vrátenie, ale jeho odpoveď sa nepodarilo "
    "prečítať.";
inline constexpr const char* refundCutOffAfter =
    " EUR bola schválená a jej vrátenie po odmietnutí podpisu bolo prerušené.";
inline constexpr const char* refundUnknownCheck =
    "Nie je známe, či zákazníkovi boli peniaze vrátené. Skontrolujte poslednú transakciu na "
    "termináli.";

// The refund after a refused signature was declined or failed: the sale stays paid.
inline constexpr const char* refundNotMadeCaption = "Vrátenie platby sa neuskutočnilo";
inline constexpr const char* refundNotMadeAfter =
    " EUR bola schválená, ale jej vrátenie po odmietnutí podpisu sa neuskutočnilo.\r\n\r\n"
    "Zákazník zaplatil a peniaze mu neboli vrátené. Platbu neopakujte.";

// The print manager did not answer as expected.
inline constexpr const char* printerCaption = "Chyba detekcie tlačiarne alebo tlačového manažéra";
inline constexpr const char* printerText =
    "- skotroľujte stav tlačiarne\r\n- skontroľujte stav tlačového manažéra";

} // namespace warningtext
