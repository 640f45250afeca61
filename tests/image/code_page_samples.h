// A few lines for each code page, in its own letters and written for these
// tests: what a document of that country holds.
#pragma once

#include <array>
#include <string_view>

namespace selfdoc::test {

struct CodePageSample {
    int number;
    std::string_view text;  // UTF-8, every character one the code page has
};

// clang-format off
constexpr std::array<CodePageSample, 14> codePageSamples = {{
    {437, "Zoë's café in Köln: ½ price, ±5°, £3 or ¥300; ¿sí, señor? Ñandú, Ärger, Öl, Übel, Straße. ┌─┐ ░▒▓ α≈π\n"},
    {737, "Καλό ταξίδι στην Ύδρα, Άννα! Έλα, Ήρα, Ίων, Όλγα, Ώρα: η θάλασσα είναι ήσυχη, ϊ ϋ Ϊ Ϋ ώ ύ ό.\n"},
    {775, "Ąžuolas ir ėglė prie ežero; Rīga, Ķegums, Ļaudona, Ņuja, Ģirts: čęšųūž ČĘĖĮŠŲŪŽ āēīū ĀĒĪŪ ģķļņ.\n"},
    {850, "Ça a été une journée très agréable à Genève, señor; Æsir, Øre, Þór, Ðá, Ýr, São João, ÃÕ ÊÎÔÛ ÀÈÌÒÙ.\n"},
    {852, "Zażółć gęślą jaźń. Příliš žluťoučký kůň úpěl ďábelské ódy. Árvíztűrő tükörfúrógép; Ştiinţă, Ľudo.\n"},
    {855, "Љубав и њива, ђак и ћерка, џеп, ѓердан, ќерка, ѕвезда, јаје; Ђорђе Џаковић, Ѓорѓи, Ќосе, Ѕ, Ј, Љ, Њ, Ћ.\n"},
    {857, "Pijamalı hasta yağız şoföre çabucak güvendi. İstanbul'da Iğdır, Şişli, Ğ, Ç, Ö, Ü ve ı.\n"},
    {860, "À noite, o avô vê o ímã e põe açúcar no chá; ÃO PÃO, ÕES, ÂNGULO, ÊXITO, ÔNIBUS, ÁGUA, ÍNDIO, ÓCIO, ÚTIL, ÇÉU.\n"},
    {861, "Kæmi ný öxi hér, ykist þjófum nú bæði víl og ádrepa. Þór, Ðóra, Ýr, Æsa, Örn, Ásta, Íris, Ólafur, Úlfar.\n"},
    {862, "שלום לכם, זהו מסמך קטן שכתבנו בעברית על הים והארץ, וגם על הקוף, הכלב והעץ הירוק שלך.\n"},
    {863, "Où est la forêt? Là-bas, près du lac; À ÂME, ÈRE, ÊTRE, ËVE, ÎLE, ÏLE, ÔTER, ÛR, ÙN, ÇA, ÉTÉ, naïf, Noël.\n"},
    {865, "Blåbærsyltetøy på brødskiva, Ærø og Øresund; Åse, Æbler, Ølstue.\n"},
    {866, "Мы пишем этот документ сами: ещё один пример, ёжик и щука, Эхо, Юла, Яша; Єнот, їжак, Ўсё, ў, є, Ї, Ё.\n"},
    {869, "Καλημέρα, κόσμε! Ένα μικρό κείμενο γραμμένο από εμάς: ΐ ΰ Ϊ Ϋ ά έ ή ί ό ύ ώ Ά Έ Ή Ί Ό Ύ Ώ.\n"},
}};
// clang-format on

}  // namespace selfdoc::test
