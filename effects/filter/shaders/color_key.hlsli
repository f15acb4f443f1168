// The colour key's constant block.
cbuffer constant0 : register(b0)
{
    float3 key; // Y, U, V
    int range;
    float3 len; // the distances below which a component counts as the key's
    float divie;
};
