// The tuning the built-in demo amplifier starts with: a car with tweeters, mid-ranges,
// woofers, two subwoofers and rear fill, crossovers and delays set, a little EQ, and three
// stored scenes, so a first look at the program shows what it is for.
#pragma once

class VirtualAmp;

void applyDemoTuning(VirtualAmp &amp);
